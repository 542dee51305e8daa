// Test support for every layer: a file whose reads fail, for what a program does when a read of
// its input fails.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qelo::support {

// A regular file to look at and to open, for reading and for writing, whose reads at low offsets
// fail with EIO: nothing of a process is mapped there.
inline constexpr const char* kFailingReads = "/proc/self/mem";

// Whether kFailingReads opens for reading and writing and its reads fail here as they should; a
// test reports itself skipped where they do not.
inline bool ReadsFailHere() {
    const int fd = ::open(kFailingReads, O_RDWR | O_CLOEXEC);
    char byte = 0;
    const bool fails = fd >= 0 && ::pread(fd, &byte, 1, 0) < 0 && errno == EIO;
    if (fd >= 0) ::close(fd);
    return fails;
}

}  // namespace qelo::support
