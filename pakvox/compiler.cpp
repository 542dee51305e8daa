#include "pakvox/compiler.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/encoders/ulaw_codec.h"
#include "pakvox/wave/wave_reader.h"
#include "platform/regular_file.h"

namespace pakvox {
namespace {

// A wave file fault: a ScriptError that keeps its own exit status.
struct WaveFault : ScriptError {
    using ScriptError::ScriptError;
};

// uses: the items that name the sound, in script order.
EncodedSound EncodeWave(const SoundDef& def, const VoiceScript& script,
                        const std::vector<const GroupItemRef*>& uses) {
    WaveData wave;
    try {
        wave = ReadWave8(def.path, kMaxSamples);
    } catch (const WaveError& e) {
        throw WaveFault(def.line, "wave file \"" + def.path + "\" of " + def.name + " " + e.what());
    }
    // The item lines repeat the rate; they must agree with the file that is coded.
    for (const GroupItemRef* item : uses)
        if (item->rate != wave.rate)
            throw WaveFault(item->line, def.name + " is given the rate (" +
                                            std::to_string(item->rate) + ") but its wave file \"" +
                                            def.path + "\" holds " + std::to_string(wave.rate) +
                                            " Hz");
    EncodedSound out;
    out.coding = def.coding;
    const uint8_t* s = wave.samples.data();
    size_t n = wave.samples.size();
    switch (def.coding) {
        case Coding::Pcm:
            out.data = std::move(wave.samples);
            out.sampleCount = static_cast<uint32_t>(out.data.size());
            break;
        case Coding::Adpcm:
            out.data = EncodeAdpcm(s, n);
            out.sampleCount = static_cast<uint32_t>(CodedSampleCount(n));
            break;
        case Coding::Ulaw:
            out.data = EncodeUlaw(s, n, script.encoder.mu);
            out.sampleCount = static_cast<uint32_t>(CodedSampleCount(n));
            break;
        case Coding::Silence:
            break;
    }
    return out;
}

std::string Located(const std::string& file, const ScriptError& e) {
    return file + ":" + (e.line > 0 ? std::to_string(e.line) + ":" : std::string()) + " " +
           e.what();
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The folder part of path, with its trailing '/', or "" for a name in the current folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new temporary file in the output's folder, created with mode 0666 so that the umask (and a
// default ACL) applies as it does to any newly created file; -1 with errno when none can be made.
// Its name is short and of its own, so that an output whose name is near the file-name limit can
// still be written.
int CreateTemporary(const std::string& path, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp =
            FolderOf(path) + ".pakvox" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes through a temporary file beside the output; returns an error text or "".
std::string WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
    // A symbolic link stays a link: what it leads to is replaced.
    const std::string target = qelo::platform::FollowLinks(path);
    if (target.empty()) return std::strerror(errno);
    // The rename would replace whatever the name holds: look at its kind without opening it.
    const std::string notRegular = qelo::platform::NotRegularReason(target);
    if (!notRegular.empty()) return notRegular;
    // The rename needs only the folder's permission; the file's own decides, as for any writer.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return std::strerror(errno);
    std::string temp;
    int fd = CreateTemporary(target, temp);
    if (fd < 0) return "cannot create a file beside it: " + std::string(std::strerror(errno));
    bool ok = WriteAll(fd, bytes);
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return "";
    if (ok) err = errno;
    ::unlink(temp.c_str());
    return std::strerror(err ? err : EIO);
}

}  // namespace

std::vector<EncodedSound> EncodeSounds(const VoiceScript& script) {
    std::vector<std::vector<const GroupItemRef*>> uses(script.sounds.size());
    for (const GroupDef& g : script.groups)
        for (const GroupItemRef& item : g.items) uses[item.sound].push_back(&item);
    std::vector<EncodedSound> out;
    out.reserve(script.sounds.size());
    for (size_t i = 0; i < script.sounds.size(); ++i) {
        const SoundDef& def = script.sounds[i];
        if (def.coding != Coding::Silence) {
            out.push_back(EncodeWave(def, script, uses[i]));
            continue;
        }
        EncodedSound silence;
        silence.sampleCount = static_cast<uint32_t>(def.silenceSamples);
        out.push_back(silence);
    }
    return out;
}

namespace {

// Parses, validates and encodes scriptText and returns the ".pvx" bytes. Throws ScriptError.
std::vector<uint8_t> CompileScriptText(const std::string& scriptText) {
    VoiceScript script = ParseVoiceScript(scriptText);
    ValidateVoiceScript(script);
    return BuildPvx(script, EncodeSounds(script));
}

// Reads the whole script, refusing what is not a regular file or is far longer than any script
// the workbench writes.
CompileResult ReadScript(const std::string& scriptPath, std::string& text) {
    qelo::platform::RegularFile in = qelo::platform::RegularFile::Open(scriptPath, O_RDONLY);
    if (!in.ok()) return {CompileScriptUnreadable, scriptPath + ": " + in.error()};
    const auto tooLong = [&scriptPath]() -> CompileResult {
        return {CompileScriptFault, scriptPath +
                                        ": is longer than a voice script may be (at most " +
                                        std::to_string(kMaxScriptBytes) + " bytes)"};
    };
    if (static_cast<uint64_t>(in.size()) > kMaxScriptBytes) return tooLong();
    text.resize(static_cast<size_t>(in.size()));
    size_t done = 0;
    for (;;) {
        // One byte of room beyond the limit shows a file that grew while it was read.
        if (done == text.size()) text.resize(std::min(done + 64 * 1024, kMaxScriptBytes + 1));
        const ssize_t n = ::read(in.fd(), &text[done], text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return {CompileScriptUnreadable,
                    scriptPath + ": cannot be read: " + std::strerror(errno)};
        if (n == 0) break;
        done += static_cast<size_t>(n);
        if (done > kMaxScriptBytes) return tooLong();
    }
    text.resize(done);
    return {};
}

}  // namespace

CompileResult CompileScriptFile(const std::string& scriptPath, const std::string& outputPath) {
    std::string text;
    CompileResult read = ReadScript(scriptPath, text);
    if (read.status != CompileOk) return read;

    std::vector<uint8_t> pvx;
    try {
        pvx = CompileScriptText(text);
    } catch (const WaveFault& e) {
        return {CompileWaveFault, Located(scriptPath, e)};
    } catch (const ScriptError& e) {
        return {CompileScriptFault, Located(scriptPath, e)};
    }
    std::string err = WriteOutput(outputPath, pvx);
    if (!err.empty()) return {CompileOutputFault, outputPath + ": cannot be written: " + err};
    return {};
}

}  // namespace pakvox
