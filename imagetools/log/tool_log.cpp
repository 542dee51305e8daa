#include "imagetools/log/tool_log.h"

#include <fcntl.h>

#include <cstdarg>

#include "platform/regular_file.h"

namespace qelo {
namespace {

void WriteTo(std::FILE* log, std::FILE* out, const char* fmt, va_list args) {
    if (log) {
        va_list copy;
        va_copy(copy, args);
        std::vfprintf(log, fmt, copy);
        va_end(copy);
        std::fflush(log);
    }
    std::vfprintf(out, fmt, args);
}

}  // namespace

bool ToolLog::Open(const char* path) {
    Close();
    // A FIFO as the log would block the tool before its first message.
    platform::RegularFile file = platform::RegularFile::Open(path, O_WRONLY | O_CREAT | O_APPEND);
    log_ = file.ReleaseToStdio("a");
    error_ = log_ ? "" : file.error();
    return log_ != nullptr;
}

void ToolLog::Close() {
    if (log_) std::fclose(log_);
    log_ = nullptr;
}

void ToolLog::Say(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    WriteTo(log_, stdout, fmt, args);
    va_end(args);
}

void ToolLog::Write(const std::string& text) {
    if (log_) {
        std::fwrite(text.data(), 1, text.size(), log_);
        std::fflush(log_);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void ToolLog::SayToStderr(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    WriteTo(log_, stderr, fmt, args);
    va_end(args);
}

}  // namespace qelo
