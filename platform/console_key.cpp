#include "platform/console_key.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace qelo::platform {
namespace {

// Restores the terminal's mode on every way out.
class RawMode {
  public:
    explicit RawMode(int fd) : fd_(fd), ok_(tcgetattr(fd, &saved_) == 0) {
        if (!ok_) return;
        termios raw = saved_;
        // ISIG off: Ctrl-C is a key like any other (a No), not a kill that leaves half a file.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);  // Enter is 13, as the prompt expects
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd_, TCSANOW, &raw);
    }
    ~RawMode() {
        if (ok_) tcsetattr(fd_, TCSANOW, &saved_);
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

  private:
    int fd_;
    termios saved_{};
    bool ok_;
};

// Swallows the rest of an escape sequence that arrives with its first byte.
void DrainPending(int fd) {
    pollfd p{fd, POLLIN, 0};
    unsigned char c;
    while (poll(&p, 1, 20) > 0 && read(fd, &c, 1) == 1) {
    }
}

}  // namespace

std::optional<int> ReadConsoleKey(bool echo) {
    const int fd = STDIN_FILENO;
    if (!isatty(fd)) return std::nullopt;
    RawMode mode(fd);
    unsigned char c = 0;
    if (read(fd, &c, 1) != 1) return std::nullopt;
    if (c == 0x1B) {
        DrainPending(fd);
        return 0;
    }
    if (echo && c >= 0x20 && c < 0x7F) {
        [[maybe_unused]] auto n = write(STDOUT_FILENO, &c, 1);
    }
    return c;
}

}  // namespace qelo::platform
