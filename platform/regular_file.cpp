#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_identity.h"
#include "platform/file_seams.h"

namespace qelo::platform {
namespace {

std::string NotRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    return "is not a regular file";
}

std::string OpenError(int err) {
    // A path with a trailing '/' fails its creation so.
    if (err == EISDIR) return "is a directory";
    return std::string("cannot be opened: ") + std::strerror(err);
}

}  // namespace

RegularFile RegularFile::Open(const std::string& path, int flags, mode_t mode) {
    return OpenAt(AT_FDCWD, path, flags, mode);
}

RegularFile RegularFile::OpenAt(int folder, const std::string& name, int flags, mode_t mode) {
    RegularFile file;
    // O_PATH finds the file without opening it, so the peer of a FIFO or the driver of a device
    // never learns of a path that is then refused. It walks the path as the open below does, so
    // the kernel's link protections and permissions decide both.
    UniqueFd found(::openat(folder, name.c_str(), O_PATH | O_CLOEXEC));
    struct stat look {};
    if (found && ::fstat(found.get(), &look) != 0) {
        file.Fail(errno);
        return file;
    }
    if (!found && (errno != ENOENT || !(flags & O_CREAT))) {
        file.Fail(errno);
        return file;
    }
    if (found && !S_ISREG(look.st_mode)) {
        file.Fail(0, NotRegular(look.st_mode));
        return file;
    }
    // Opened again by its name with the wanted access, as any program opens it (O_CREAT included,
    // so that the kernel's rules for files in shared sticky folders apply). O_NONBLOCK keeps a FIFO
    // put there meanwhile from blocking; truncation waits until the file is known to be the one
    // looked at.
    const int access = (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    Step(TestSeams().afterLook);
    UniqueFd fd(::openat(folder, name.c_str(), access, mode));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        file.Fail(errno);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.Fail(0, NotRegular(st.st_mode));
        return file;
    }
    if (found && !SameFile(IdentityOf(look), IdentityOf(st))) {
        file.Fail(0, "was replaced while it was opened");
        return file;
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0 ||
        ((flags & O_TRUNC) && ::ftruncate(fd.get(), 0) != 0)) {
        file.Fail(errno);
        return file;
    }
    file.size_ = (flags & O_TRUNC) ? 0 : st.st_size;
    file.identity_ = IdentityOf(st);
    file.fd_ = std::move(fd);
    return file;
}

void RegularFile::Fail(int err, std::string reason) {
    fd_.reset();
    errno_ = err;
    error_ = err ? OpenError(err) : std::move(reason);
}

namespace {

// All n bytes, or as many as there are before the end; offset < 0 reads on from the position.
ssize_t ReadFully(int fd, off_t offset, void* bytes, size_t n) {
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    auto* to = static_cast<char*>(bytes);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = offset < 0
                              ? ::read(fd, to + got, n - got)
                              : ::pread(fd, to + got, n - got, offset + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

ssize_t RegularFile::Read(void* bytes, size_t n) {
    return ReadFully(fd_.get(), -1, bytes, n);
}

ssize_t RegularFile::ReadAt(off_t offset, void* bytes, size_t n) const {
    return ReadFully(fd_.get(), offset, bytes, n);
}

bool RegularFile::ReadAll(std::string& bytes) {
    bytes.clear();
    if (!fd_) return false;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = Read(chunk, sizeof chunk);
        if (n < 0) {
            error_ = std::string("cannot be read: ") + std::strerror(errno);
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof chunk) return true;
    }
}

std::FILE* RegularFile::ReleaseToStdio(const char* mode) {
    if (!fd_) return nullptr;
    std::FILE* f = ::fdopen(fd_.get(), mode);
    if (f) fd_.release();
    return f;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NotRegularReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    return NotRegular(st.st_mode);
}

}  // namespace qelo::platform
