/*
 * Opens a path and hands it on only when it proves to be a regular file. Open checks the
 * descriptor it already holds, not the path, so the answer concerns the very file that was opened.
 * The object owns the descriptor until a move or a release passes it on; otherwise the destructor
 * closes it.
 */
#include "platform/input_file.h"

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

InputFile InputFile::Open(const std::string& path, int flags) {
    InputFile file;
    // Non-blocking only for the open and the check: a FIFO without a writer opens at once.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        file.error_ = errno == EISDIR ? "is a directory"
                                      : std::string("cannot be opened: ") + std::strerror(errno);
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // The text is made before close, which may change errno.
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

// The source is left with -1, so its destructor closes nothing.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), error_(std::move(other.error_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        error_ = std::move(other.error_);
    }
    return *this;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

int InputFile::Release() {
    return std::exchange(fd_, -1);
}

std::FILE* InputFile::ReleaseToStdio(const char* mode) {
    if (fd_ < 0) return nullptr;
    std::FILE* f = ::fdopen(fd_, mode);
    // Given up only once the stream has it; when fdopen fails, the destructor still closes it.
    if (f) fd_ = -1;
    return f;
}

}  // namespace qelo::platform
