// Waiting on a device file or socket with an explicit time-out.
#pragma once

namespace qelo::writer {

enum class FdWait { Ready, Timeout, Hangup, Error };

// Waits up to timeoutMs (0: just looks) for fd to become readable. Data still queued are
// reported as Ready even after a hang-up, so nothing sent before it is lost (a socket's end of
// file is readable too); Hangup (POLLHUP or POLLERR: the device or its peer is gone) and Error
// come only when nothing is left to read.
FdWait WaitReadable(int fd, int timeoutMs);

// RAII owner of a file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

}  // namespace qelo::writer
