#include "imagetools/log/tool_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/regular_file.h"

namespace qelo {

bool ToolLog::Open(const char* path) {
    Close();
    // A FIFO as the log would block the tool before its first message. Made new where nothing is
    // there yet, so that the run knows whether the file is its own.
    constexpr int kAppend = O_WRONLY | O_CREAT | O_APPEND;
    platform::RegularFile file = platform::RegularFile::Open(path, kAppend | O_EXCL);
    bool made = file.ok();
    if (!made && file.errorNumber() == EEXIST) {
        // A dangling symbolic link refuses the exclusive creation, but the open makes its target.
        const bool missing = !platform::IdentityOfPath(path) && errno == ENOENT;
        file = platform::RegularFile::Open(path, kAppend);
        made = missing && file.ok();
    }
    if (made) made_ = platform::IdentityOf(file.fd());
    log_ = file.ReleaseToStdio("a");
    error_ = log_ ? "" : file.error();
    path_ = path;
    return log_ != nullptr;
}

int ToolLog::fd() const {
    return log_ ? fileno(log_) : -1;
}

void ToolLog::Close() {
    if (log_) {
        const bool closed = std::fclose(log_) == 0;
        log_ = nullptr;
        if (!closed) SayUnwritable(std::strerror(errno));
    }
    if (made_ && leftOut_) {
        // Only while the name still is the file made, and nothing reached it.
        const std::string name = platform::NameOfFile(path_, *made_);
        struct stat st {};
        if (!name.empty() && ::stat(name.c_str(), &st) == 0 && st.st_size == 0)
            std::remove(name.c_str());
    }
    made_.reset();
    leftOut_ = false;
}

void ToolLog::Refuse(const std::string& reason) {
    if (!log_) return;
    std::fclose(log_);
    log_ = nullptr;
    leftOut_ = true;
    SayUnwritable(reason);
}

void ToolLog::SayUnwritable(const std::string& reason) const {
    std::fprintf(stderr, "%s: cannot write the log %s: %s\n", tool_.c_str(), path_.c_str(),
                 reason.c_str());
}

void ToolLog::WriteTo(std::FILE* out, const char* fmt, va_list args) {
    if (log_) {
        va_list copy;
        va_copy(copy, args);
        const bool written = std::vfprintf(log_, fmt, copy) >= 0 && std::fflush(log_) == 0;
        va_end(copy);
        if (!written) Refuse(std::strerror(errno));
    }
    std::vfprintf(out, fmt, args);
}

void ToolLog::Say(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    WriteTo(stdout, fmt, args);
    va_end(args);
}

void ToolLog::Write(const std::string& text) {
    if (log_ &&
        (std::fwrite(text.data(), 1, text.size(), log_) != text.size() || std::fflush(log_) != 0))
        Refuse(std::strerror(errno));
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void ToolLog::SayToStderr(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    WriteTo(stderr, fmt, args);
    va_end(args);
}

}  // namespace qelo
