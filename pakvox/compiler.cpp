/*
 * Compiles a voice script file into a PVX file. The script is read under a size limit, parsed and
 * validated, and the output path is compared with the inputs before any sound is coded. Coded
 * sounds keep the order of the script's sounds, because its items refer to them by index. Problems
 * in the script or a wave file travel as exceptions and become a status and a located message in
 * one place. The output is replaced last, so an earlier failure leaves an existing one as it was.
 */
#include "pakvox/compiler.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/encoders/ulaw_codec.h"
#include "pakvox/wave/wave_reader.h"
#include "platform/file_identity.h"
#include "platform/regular_file.h"
#include "platform/replaced_file.h"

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
    // s and n are taken before the switch because the Pcm case moves the samples away. That case
    // counts from out.data and uses neither of them afterwards.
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

}  // namespace

std::vector<EncodedSound> EncodeSounds(const VoiceScript& script) {
    // Collects for each sound the items that name it, so that EncodeWave can compare their rates.
    // item.sound is used as an index without a check and must be below the number of sounds. The
    // pointers lead into script.groups and hold only while the script is unchanged.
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
        // Silence carries only its length in samples; there is no file to read and no data to
        // store.
        silence.sampleCount = static_cast<uint32_t>(def.silenceSamples);
        out.push_back(silence);
    }
    return out;
}

namespace {

// What the output is among the run's inputs, by identity and so whatever names or links lead to
// it ("the voice script", "the wave file of I0001"), or "" when it is none of them: replacing it
// would destroy an input.
std::string InputThatIsTheOutput(const std::string& outputPath,
                                 const std::optional<qelo::platform::FileIdentity>& scriptId,
                                 const VoiceScript& script) {
    using qelo::platform::IdentityOfPath;
    using qelo::platform::SameFile;
    const auto output = IdentityOfPath(outputPath);
    // An output that does not exist yet has no identity and so cannot be one of the inputs.
    if (!output) return "";
    if (SameFile(output, scriptId)) return "the voice script";
    for (const SoundDef& def : script.sounds)
        if (def.coding != Coding::Silence && SameFile(output, IdentityOfPath(def.path)))
            return "the wave file of " + def.name;
    return "";
}

// Reads the whole script, refusing what is not a regular file or is far longer than any script
// the workbench writes.
CompileResult ReadScript(const std::string& scriptPath, std::string& text,
                         std::optional<qelo::platform::FileIdentity>& identity) {
    qelo::platform::RegularFile in = qelo::platform::RegularFile::Open(scriptPath, O_RDONLY);
    if (!in.ok()) return {CompileScriptUnreadable, scriptPath + ": " + in.error()};
    // Taken from the opened file and not from the path, so it belongs to the very file whose text
    // is read.
    identity = in.identity();
    const auto tooLong = [&scriptPath]() -> CompileResult {
        return {CompileScriptFault, scriptPath +
                                        ": is longer than a voice script may be (at most " +
                                        std::to_string(kMaxScriptBytes) + " bytes)"};
    };
    // Checked before the resize, so that a huge file is refused without reserving memory for it.
    if (static_cast<uint64_t>(in.size()) > kMaxScriptBytes) return tooLong();
    text.resize(static_cast<size_t>(in.size()));
    size_t done = 0;
    for (;;) {
        // One byte of room beyond the limit shows a file that grew while it was read.
        if (done == text.size()) text.resize(std::min(done + 64 * 1024, kMaxScriptBytes + 1));
        const ssize_t n = ::read(in.fd(), &text[done], text.size() - done);
        // A signal interrupted the read before any byte arrived, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return {CompileScriptUnreadable,
                    scriptPath + ": cannot be read: " + std::strerror(errno)};
        if (n == 0) break;
        done += static_cast<size_t>(n);
        if (done > kMaxScriptBytes) return tooLong();
    }
    // Cuts off the spare room, which would otherwise reach the parser as zero bytes.
    text.resize(done);
    return {};
}

}  // namespace

CompileResult CompileScriptFile(const std::string& scriptPath, const std::string& outputPath) {
    std::string text;
    std::optional<qelo::platform::FileIdentity> scriptId;
    CompileResult read = ReadScript(scriptPath, text, scriptId);
    if (read.status != CompileOk) return read;

    std::vector<uint8_t> pvx;
    try {
        VoiceScript script = ParseVoiceScript(text);
        ValidateVoiceScript(script);
        const std::string input = InputThatIsTheOutput(outputPath, scriptId, script);
        if (!input.empty())
            return {CompileOutputFault, outputPath + ": cannot be written: it is " + input};
        pvx = BuildPvx(script, EncodeSounds(script));
    } catch (const WaveFault& e) {
        // WaveFault derives from ScriptError, so its handler has to come first; behind the other
        // one it would not be reached and wave problems would get the script status.
        return {CompileWaveFault, Located(scriptPath, e)};
    } catch (const ScriptError& e) {
        return {CompileScriptFault, Located(scriptPath, e)};
    }
    std::string warning;
    std::string err = qelo::platform::ReplaceFile(outputPath, pvx.data(), pvx.size(), &warning);
    if (!err.empty()) return {CompileOutputFault, outputPath + ": cannot be written: " + err};
    // A warning does not change the status: the file was written, and the message just carries the
    // remark along.
    return {CompileOk, warning.empty() ? "" : outputPath + ": " + warning};
}

}  // namespace pakvox
