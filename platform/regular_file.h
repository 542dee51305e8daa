// Opening a file that a tool reads or writes: a path a user gave may name anything.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_identity.h"
#include "platform/unique_fd.h"

namespace qelo::platform {

// A file opened as a regular file, or the reason why it cannot be one. A FIFO would block its
// opener (or, opened for writing too, never end), a device may never answer and a directory opens
// but reads as nothing; so these are refused, and without being opened: the peer waiting at a
// FIFO sees no open, and a device whose open acts (a serial line, a tape) is not touched.
class RegularFile {
  public:
    // flags as for open(2): O_RDONLY, or O_RDWR for an input that must also be writable; an
    // output passes O_WRONLY | O_CREAT | O_TRUNC (mode for a new file), O_EXCL where it must be
    // new. O_CLOEXEC is added. The kernel walks the path, its symbolic links and its permissions
    // (a dangling link's target is made, as by any program); an existing file is truncated only
    // once it is known to be a regular file.
    static RegularFile Open(const std::string& path, int flags, mode_t mode = 0666);
    // As Open, for a name that the kernel walks from an open folder (AT_FDCWD: the current one).
    static RegularFile OpenAt(int folder, const std::string& name, int flags, mode_t mode = 0666);

    bool ok() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }
    // The size when it was opened.
    off_t size() const { return size_; }
    // Which file it is, as seen when it was opened (kept once the descriptor is handed over);
    // nothing when refused.
    const std::optional<FileIdentity>& identity() const { return identity_; }
    // Why it was refused, as a predicate to follow the file's name: "is a directory", "is a FIFO,
    // not a regular file", "cannot be opened: No such file or directory".
    const std::string& error() const { return error_; }
    // The system's error number behind error(), or 0 when the file was refused for its kind.
    int errorNumber() const { return errno_; }

    // Reads from the current position to the end; false, with the reason in error(), when the file
    // was refused or a read fails.
    bool ReadAll(std::string& bytes);
    // Reads n bytes from the current position, or at offset, going on after short reads and
    // interruptions: the count read, short of n only at the end of the file, or -1 (errno) when
    // a read fails or the file was refused.
    ssize_t Read(void* bytes, size_t n);
    ssize_t ReadAt(off_t offset, void* bytes, size_t n) const;

    // Hands the descriptor to a stdio stream (mode as for fdopen); nullptr when refused.
    std::FILE* ReleaseToStdio(const char* mode);
    // Hands the descriptor over; invalid when refused.
    UniqueFd Release() { return std::move(fd_); }

  private:
    RegularFile() = default;
    // Refuses the file: err is an error number, or 0 with a reason of the file's kind.
    void Fail(int err, std::string reason = {});
    UniqueFd fd_;
    off_t size_ = 0;
    std::optional<FileIdentity> identity_;
    int errno_ = 0;
    std::string error_;
};

// Why an existing path cannot be taken for a regular file ("is a FIFO, not a regular file"), or
// empty when it is one or does not exist; decided from its kind alone, without opening it, for an
// output that is opened later by someone else.
std::string NotRegularReason(const std::string& path);

// The folder that holds path's last name, without a trailing '/': "." for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace qelo::platform
