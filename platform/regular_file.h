// Opening a file that a tool reads or writes: a path a user gave may name anything.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace qelo::platform {

// A file opened as a regular file, or the reason why it cannot be one. A FIFO would block its
// opener (or, opened for writing too, never end), a device may never answer and a directory opens
// but reads as nothing; so these are refused, and without being opened: the peer waiting at a
// FIFO sees no open, and a device whose open acts (a serial line, a tape) is not touched.
class RegularFile {
  public:
    // flags: O_RDONLY, or O_RDWR for an input that must also be writable; O_CLOEXEC is added.
    // An output passes O_WRONLY | O_CREAT | O_TRUNC (mode for a new file): a new file is made
    // exclusively (through a dangling symbolic link, its target), so nothing else can take the
    // name meanwhile; an existing path is followed through its links and opened only when it is a
    // regular file.
    static RegularFile Open(const std::string& path, int flags, mode_t mode = 0666);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The size when it was opened.
    off_t size() const { return size_; }
    // Why it was refused, as a predicate to follow the file's name: "is a directory", "is a FIFO,
    // not a regular file", "cannot be opened: No such file or directory".
    const std::string& error() const { return error_; }

    // Reads from the current position to the end; false, with the reason in error(), when the file
    // was refused or a read fails.
    bool ReadAll(std::string& bytes);
    // Reads n bytes from the current position, or at offset, going on after short reads and
    // interruptions: the count read, short of n only at the end of the file, or -1 (errno) when
    // a read fails or the file was refused.
    ssize_t Read(void* bytes, size_t n);
    ssize_t ReadAt(off_t offset, void* bytes, size_t n) const;

    // Hands the descriptor to the caller, who then closes it.
    int Release();
    // Hands the descriptor to a stdio stream (mode as for fdopen); nullptr when refused.
    std::FILE* ReleaseToStdio(const char* mode);

  private:
    RegularFile() = default;
    // Opens the regular file that the O_PATH descriptor found, or says why not.
    void OpenFound(int found, int access);
    int fd_ = -1;
    off_t size_ = 0;
    std::string error_;
};

// Why an existing path cannot be taken for a regular file ("is a FIFO, not a regular file"), or
// empty when it is one or does not exist; decided from its kind alone, without opening it, for an
// output that is opened later by someone else.
std::string NotRegularReason(const std::string& path);

// The name that path's symbolic links lead to in the end (a relative target is taken from its
// link's folder), path itself when it is no link; that name need not exist. Empty, with errno
// ELOOP, when the links do not end.
std::string FollowLinks(const std::string& path);

// The folder that holds path's last name, without a trailing '/': "." for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace qelo::platform
