// Waiting on a device file or socket with an explicit time-out.
#pragma once

namespace qelo::writer {

enum class FdWait { Ready, Timeout, Hangup, Error };

// Waits up to timeoutMs (0: just looks) for fd to become readable. Data still queued are
// reported as Ready even after a hang-up, so nothing sent before it is lost (a socket's end of
// file is readable too); Hangup (POLLHUP or POLLERR: the device or its peer is gone) and Error
// come only when nothing is left to read.
FdWait WaitReadable(int fd, int timeoutMs);

}  // namespace qelo::writer
