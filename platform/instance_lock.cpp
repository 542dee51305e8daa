#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace qelo::platform {
namespace {

std::string RuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) return xdg;
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

}  // namespace

InstanceLock::InstanceLock(const std::string& name) {
    std::string file = name;
    for (char& c : file) {
        if (c == '/') c = '_';
    }
    // Without a per-user runtime folder the shared temporary folder is used; the user id in the
    // name keeps users apart there.
    path_ = RuntimeFolder() + "/" + file + "." + std::to_string(getuid()) + ".lock";
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        // No lock file can be made: nothing to guard with, so this instance runs.
        acquired_ = true;
        return;
    }
    int r;
    do {
        r = flock(fd_, LOCK_EX | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    acquired_ = r == 0;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace qelo::platform
