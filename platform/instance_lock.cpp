#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace qelo::platform {
namespace {

// A folder that only this user can reach, so that another user can neither hold the lock nor
// make it unopenable: the runtime folder, or else a private folder under the temporary folder.
// Empty when the private folder is not what it must be.
std::string PrivateFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) return xdg;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string((tmp && *tmp) ? tmp : "/tmp") + "/qelo-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return folder;
}

}  // namespace

InstanceLock::InstanceLock(const std::string& name) {
    std::string file = name;
    for (char& c : file) {
        if (c == '/') c = '_';
    }
    const std::string folder = PrivateFolder();
    if (!folder.empty()) {
        path_ = folder + "/" + file + "." + std::to_string(getuid()) + ".lock";
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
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
