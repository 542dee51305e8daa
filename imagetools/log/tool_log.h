// Where the console tools' messages go: each to the log first, when one is open, and then to
// standard output (or, for the few that the tools route elsewhere, to standard error).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_identity.h"

#define QELO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

namespace qelo {

class ToolLog {
  public:
    // tool: the program's name, which begins its lines on standard error.
    explicit ToolLog(std::string tool) : tool_(std::move(tool)) {}
    ~ToolLog() { Close(); }
    ToolLog(const ToolLog&) = delete;
    ToolLog& operator=(const ToolLog&) = delete;

    // Opens the log for appending as text; false (and no log) when it cannot be opened or is no
    // regular file, with the reason in error().
    bool Open(const char* path);
    const std::string& error() const { return error_; }
    // The open log's descriptor, or -1.
    int fd() const;
    // Closes the log. A log that this run made and left out while it was still empty goes then
    // too, so that no empty file is left behind; until then it stays, and with it its identity.
    void Close();
    // Leaves the log out from now on, saying once on standard error why. A log that cannot be
    // written (a full disk) is no reason to fail the tool, since it is not the result, but a log
    // cut short must not pass unnoticed.
    void Refuse(const std::string& reason);

    void Say(const char* fmt, ...) QELO_PRINTF(2, 3);          // log, then standard output
    void SayToStderr(const char* fmt, ...) QELO_PRINTF(2, 3);  // log, then standard error
    void Write(const std::string& text);                       // as Say, bytes as they are

  private:
    void WriteTo(std::FILE* out, const char* fmt, va_list args);
    void SayUnwritable(const std::string& reason) const;

    std::string tool_;
    std::string path_;
    std::FILE* log_ = nullptr;
    std::string error_;
    std::optional<platform::FileIdentity> made_;  // the file, when this run made it
    bool leftOut_ = false;
};

}  // namespace qelo
