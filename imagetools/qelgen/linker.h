// The image linker: runs one link script per process, building a ROM image (and optionally its
// duplicate) from a chip program template, voice data, parameter bytes and block copies, and
// stores the System Information check sum.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "imagetools/log/tool_log.h"
#include "platform/file_identity.h"

namespace qelo {

enum LinkExit {
    LinkOk = 0,
    LinkUsageError = -1,
    LinkScriptOpenError = -2,
    LinkUnknownCommand = -3,
    LinkCommandFailed = -4,
};

inline constexpr int32_t kRomSizeNotSet = 0x10000000;
// The highest ROM address of any chip: addresses are 24 bits wide.
inline constexpr uint32_t kLastChipAddress = 0xFFFFFF;

// Answers the truncation prompt: the key pressed (0 for a function or arrow key), or nothing when
// there is no terminal to ask.
using KeySource = std::function<std::optional<int>()>;

class Linker {
  public:
    explicit Linker(KeySource keys);
    ~Linker();
    Linker(const Linker&) = delete;
    Linker& operator=(const Linker&) = delete;

    // The whole run: arguments as main receives them; returns the exit code.
    int Run(int argc, const char* const argv[]);
    // The run of an opened script, named in messages; returns the exit code.
    int RunScript(std::FILE* file, const std::string& scriptName);

    // The commands; each returns 0 or a small negative code and writes its own messages.
    int OutFile(const char* arg);
    int DupFile(const char* arg);
    int AddFile(const char* arg);
    int RomSize(const char* arg);
    int SetParm(const char* arg);
    int InfoDup(const char* arg) { return CopyBlock(arg, 0); }
    int RomCopy(const char* arg) { return CopyBlock(arg, linkHeaderOffset_); }
    int CheckSum(const char* arg);

  private:
    // An image file the run made, known by its identity too: a path that names something else
    // by the time the image is deleted is left alone.
    struct Image {
        std::FILE* file = nullptr;
        std::string path;  // as the script names it, for messages
        std::optional<platform::FileIdentity> id;
    };
    // A file that the run already uses, by what it is for ("the log").
    struct Role {
        const std::optional<platform::FileIdentity>& id;
        const char* name;
    };

    // The script as the run takes it, read once: its lines (one longer than 1023 characters is
    // taken as several) and, when a read failed, why the lines end early.
    struct Script {
        std::vector<std::string> lines;
        std::string unreadReason;
    };
    static Script ReadScript(std::FILE* file);
    // Remembers which files the inputs that names lead to are.
    void KnowInputs(const std::vector<std::string>& names);
    // The run of the script's lines, after the opening lines; returns the exit code.
    int RunLines(const Script& script, const std::string& scriptName);
    int CopyBlock(const char* arg, int32_t base);
    int AnswerTruncation(const std::string& name, long cutAt);
    // Ends a failed run: closes everything and deletes both images.
    void Abandon();
    void CloseImages();
    void RemoveImages();
    // Opens an image in place of an earlier one (see RetireImage); false, the reason on standard
    // error, when the name is no regular file that can be created or truncated.
    bool CreateImage(Image& image, const std::string& name);
    // Closes an earlier image, which keeps what it has; false when its close fails, which also
    // deletes it, as a damaged image.
    bool RetireImage(Image& image);
    void RemoveImage(Image& image);
    // The role among roles whose file id is, or nullptr: a run never reads a file that it writes
    // and never writes one file in two roles.
    static const char* RoleOf(const std::optional<platform::FileIdentity>& id,
                              std::initializer_list<Role> roles);
    // Whether id is a file that the script reads, by any of its lines.
    bool IsInput(const std::optional<platform::FileIdentity>& id) const;
    // The file an image is read from, for messages.
    const std::string& PathOf(std::FILE* f) const;
    // Says on standard error why a read of path failed (errno).
    static void SayCannotRead(const std::string& path);
    // Every write, flush, seek and close of an image is checked; the first failure (a full disk,
    // say) is remembered so that the command fails instead of leaving a damaged image that looks
    // complete. Once one has failed, nothing more is written.
    void Put(std::FILE* f, const void* data, size_t n);
    void Flush(std::FILE* f);
    // Writes at a file offset of an image, then puts the write position at back.
    void PutAt(std::FILE* f, long at, const void* data, size_t n, long back);
    // The length of an image; the seek to its end writes out what is buffered.
    long LengthOf(std::FILE* f);
    void NoteWriteError(std::FILE* f);
    void NoteWriteError(const std::string& path);
    bool WriteFailed() const { return !writeError_.empty(); }
    bool ReportWriteError();
    // Both image files that are open, output first: every write goes to each.
    template <typename Fn>
    void ForEachImage(Fn fn);

    ToolLog log_{"qelgen"};
    KeySource keys_;
    int32_t romSize_ = kRomSizeNotSet;
    bool firstAddFile_ = true;
    uint32_t appendedTotal_ = 0;
    int32_t linkHeaderOffset_ = 0;
    bool warningSwitch_ = true;
    Image output_;
    Image duplicate_;
    std::optional<platform::FileIdentity> logId_;
    std::optional<platform::FileIdentity> scriptId_;
    // Where the messages go: an image there would take them among its bytes.
    std::optional<platform::FileIdentity> stdoutId_;
    std::optional<platform::FileIdentity> stderrId_;
    // The files that the script reads, by any of its lines, known before its first line runs.
    std::vector<platform::FileIdentity> inputs_;
    std::string writeError_;  // what failed to be written, empty while all is well
};

template <typename Fn>
void Linker::ForEachImage(Fn fn) {
    if (output_.file) fn(output_.file);
    if (duplicate_.file) fn(duplicate_.file);
}

// The value of a quoted argument (= and a text in double quotes), or nothing when the argument
// has another form.
std::optional<std::string> QuotedArgument(const char* arg);

}  // namespace qelo
