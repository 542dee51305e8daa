#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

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

// As many links as the kernel follows in one path before it gives up on a loop.
constexpr int kMaxLinkHops = 40;

}  // namespace

RegularFile RegularFile::Open(const std::string& path, int flags, mode_t mode) {
    RegularFile file;
    const int access = (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC | O_NOCTTY;
    std::string name = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        // O_PATH finds the file without opening it, so the peer of a FIFO or the driver of a
        // device never learns of a path that is then refused.
        const int found = ::open(name.c_str(), O_PATH | O_CLOEXEC);
        if (found >= 0) {
            file.OpenFound(found, access);
            ::close(found);
            return file;
        }
        if (errno != ENOENT || !(flags & O_CREAT)) {
            file.error_ = OpenError(errno);
            return file;
        }
        // A new file is made exclusively: nothing can take its name between the look and here.
        const int made = ::open(name.c_str(), access | O_CREAT | O_EXCL, mode);
        if (made >= 0) {
            file.fd_ = made;
            return file;
        }
        if (errno != EEXIST) {
            file.error_ = OpenError(errno);
            return file;
        }
        // The name holds a dangling symbolic link, whose target is to be made, or something that
        // appeared meanwhile and is looked at again.
        name = FollowLinks(name);
        if (name.empty()) {
            file.error_ = OpenError(errno);
            return file;
        }
    }
    file.error_ = OpenError(ELOOP);
    return file;
}

void RegularFile::OpenFound(int found, int access) {
    struct stat st {};
    if (::fstat(found, &st) != 0) {
        error_ = OpenError(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = NotRegular(st.st_mode);
        return;
    }
    // The same file again, now with the wanted access, whatever its name holds by now.
    const std::string self = "/proc/self/fd/" + std::to_string(found);
    const int fd = ::open(self.c_str(), access);
    if (fd < 0) {
        error_ = OpenError(errno);
        return;
    }
    fd_ = fd;
    // After O_TRUNC, if asked for.
    size_ = ::fstat(fd, &st) == 0 ? st.st_size : 0;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), error_(std::move(other.error_)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        error_ = std::move(other.error_);
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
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
    return ReadFully(fd_, -1, bytes, n);
}

ssize_t RegularFile::ReadAt(off_t offset, void* bytes, size_t n) const {
    return ReadFully(fd_, offset, bytes, n);
}

bool RegularFile::ReadAll(std::string& bytes) {
    bytes.clear();
    if (fd_ < 0) return false;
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

int RegularFile::Release() {
    return std::exchange(fd_, -1);
}

std::FILE* RegularFile::ReleaseToStdio(const char* mode) {
    if (fd_ < 0) return nullptr;
    std::FILE* f = ::fdopen(fd_, mode);
    if (f) fd_ = -1;
    return f;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FollowLinks(const std::string& path) {
    std::string name = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(name.c_str(), target, sizeof target);
        if (n < 0) return name;
        if (static_cast<size_t>(n) == sizeof target) {
            errno = ENAMETOOLONG;
            return "";
        }
        const std::string to(target, static_cast<size_t>(n));
        const size_t slash = name.rfind('/');
        name = to[0] == '/' || slash == std::string::npos ? to : name.substr(0, slash + 1) + to;
    }
    errno = ELOOP;
    return "";
}

std::string NotRegularReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    return NotRegular(st.st_mode);
}

}  // namespace qelo::platform
