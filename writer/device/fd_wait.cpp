#include "writer/device/fd_wait.h"

#include <poll.h>

#include <cerrno>

#include "writer/device/monotonic_clock.h"

namespace qelo::writer {

FdWait WaitReadable(int fd, int timeoutMs) {
    const int64_t deadline = MonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int left = static_cast<int>(deadline - MonotonicMs());
        const int n = poll(&p, 1, left > 0 ? left : 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FdWait::Error;
        if (n == 0) return FdWait::Timeout;
        if (p.revents & POLLIN) return FdWait::Ready;
        // hidraw marks a node whose device is gone with POLLERR and POLLHUP together; a socket
        // whose peer vanished may show only the error.
        if (p.revents & (POLLHUP | POLLERR)) return FdWait::Hangup;
        return FdWait::Error;
    }
}

}  // namespace qelo::writer
