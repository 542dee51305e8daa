// Waiting on a device file or socket with an explicit time-out.
#pragma once

namespace qelo::writer {

enum class FdWait { Ready, Timeout, Hangup, Error };

// Waits up to timeoutMs (0: just looks) for fd to become readable. A hang-up or error on the
// descriptor is reported as such even when data are still queued behind it.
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
