// The image linker: runs one link script per process, building a ROM image (and optionally its
// duplicate) from a chip program template, voice data, parameter bytes and block copies, and
// stores the System Information check sum.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "imagetools/log/tool_log.h"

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
    int RunScript(std::FILE* script, const std::string& scriptName);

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
    int CopyBlock(const char* arg, int32_t base);
    int AnswerTruncation(const std::string& name, long cutAt);
    void CloseAll(bool deleteImages);
    bool CreateImage(std::FILE*& file, std::string& path, const std::string& name);
    // Writes to an image, remembering the first failure (a full disk, say) so that the command
    // fails instead of leaving a damaged image that looks complete.
    void Put(std::FILE* f, const void* data, size_t n);
    void Flush(std::FILE* f);
    // Writes at a file offset of an image, then puts the write position at back.
    void PutAt(std::FILE* f, long at, const void* data, size_t n, long back);
    void NoteWriteError(std::FILE* f);
    bool ReportWriteError();
    // Both image files that are open, output first: every write goes to each.
    template <typename Fn>
    void ForEachImage(Fn fn);

    ToolLog log_;
    KeySource keys_;
    int32_t romSize_ = kRomSizeNotSet;
    bool firstAddFile_ = true;
    uint32_t appendedTotal_ = 0;
    int32_t linkHeaderOffset_ = 0;
    bool warningSwitch_ = true;
    std::FILE* output_ = nullptr;
    std::FILE* duplicate_ = nullptr;
    std::string outputPath_;
    std::string duplicatePath_;
    std::string writeError_;  // what failed to be written, empty while all is well
};

template <typename Fn>
void Linker::ForEachImage(Fn fn) {
    if (output_) fn(output_);
    if (duplicate_) fn(duplicate_);
}

// The value of a quoted argument (= and a text in double quotes), or nothing when the argument
// has another form.
std::optional<std::string> QuotedArgument(const char* arg);

}  // namespace qelo
