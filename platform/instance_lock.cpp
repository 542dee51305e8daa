#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/own_folder.h"

namespace qelo::platform {

InstanceLock::InstanceLock(const std::string& name) {
    std::string file = name;
    for (char& c : file) {
        if (c == '/') c = '_';
    }
    file += "." + std::to_string(getuid()) + ".lock";
    // In a folder that only this user can write to, so that another user can neither hold the
    // lock nor make it unopenable.
    const OwnFolder folder = OpenOwnFolder("qelo");
    if (folder) {
        path_ = folder.path + "/" + file;
        fd_.reset(
            openat(folder.fd.get(), file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    }
    if (!fd_) {
        // No lock file can be made: nothing to guard with, so this instance runs.
        acquired_ = true;
        return;
    }
    int r;
    do {
        r = flock(fd_.get(), LOCK_EX | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    acquired_ = r == 0;
}

}  // namespace qelo::platform
