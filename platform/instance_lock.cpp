#include "platform/instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace qelo::platform {
namespace {

// Makes a folder and the missing folders above it, each new one for this user alone.
void MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
}

// The user's state folder: $XDG_STATE_HOME, else ~/.local/state. Empty without a home.
std::string StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return state;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.local/state";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
        return std::string(pw->pw_dir) + "/.local/state";
    return {};
}

// A folder that only this user can write to, so that another user can neither hold the lock nor
// make it unopenable: the runtime folder, or else a folder in the user's own state folder (a
// folder in the shared temporary folder could be made first by someone else). Empty when the
// folder is not what it must be.
std::string PrivateFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) return xdg;
    const std::string state = StateFolder();
    if (state.empty()) return {};
    const std::string folder = state + "/qelo";
    MakeFolders(folder);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 022) != 0)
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
