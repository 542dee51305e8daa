#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

RegularFile RegularFile::Open(const std::string& path, int flags, mode_t mode) {
    RegularFile file;
    // Non-blocking only for the open and the check: a FIFO without a writer opens at once.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        // A FIFO opened for writing without a reader fails with ENXIO: say what it is instead.
        if (err == EISDIR ||
            (err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
            file.error_ = err == EISDIR ? "is a directory" : NotRegular(st.st_mode);
        else
            file.error_ = std::string("cannot be opened: ") + std::strerror(err);
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file.error_ = std::string("cannot be opened: ") + std::strerror(errno);
        ::close(fd);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.error_ = NotRegular(st.st_mode);
        ::close(fd);
        return file;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.fd_ = fd;
    file.size_ = st.st_size;
    return file;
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

std::string NotRegularReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    return NotRegular(st.st_mode);
}

}  // namespace qelo::platform
