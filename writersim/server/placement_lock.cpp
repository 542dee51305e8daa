#include "writersim/server/placement_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/file_identity.h"

namespace qelo::writersim {
namespace {

// How many names under /tmp a user's lock folder may take, should others hold the first ones.
constexpr int TmpFolderNames = 10;

// The folder at path, made for this user where it is missing when make is set, opened only to
// name files in it; invalid, with why, when it is no folder of the user's own: a folder that
// another user may write could hold a lock file of theirs that blocks every start.
platform::UniqueFd OwnFolder(const std::string& path, bool make, std::string& why) {
    if (make && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = path + ": " + std::strerror(errno);
        return {};
    }
    platform::UniqueFd folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return {};
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = path + " belongs to another user, or others may write to it";
        return {};
    }
    return folder;
}

// Where this user's lock files live: the session's runtime folder, which is the user's alone,
// or, where there is none (a cron job, a container), one made for the user under /tmp. A name
// there that another user took (or the user of that number outside a user namespace) is passed
// over for the next. The first that is already the user's is taken before any is made, so that
// every start of the user meets the others in one folder. Its path in path; invalid, with why
// (for the first name under /tmp), when none will do.
platform::UniqueFd LockFolder(std::string& path, std::string& why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        path = std::string(runtime) + "/qelwritersim";
        platform::UniqueFd folder = OwnFolder(path, true, why);
        if (folder) return folder;
    }
    const std::string first = "/tmp/qelwritersim-" + std::to_string(::geteuid());
    for (const bool make : {false, true}) {
        for (int n = 0; n < TmpFolderNames; ++n) {
            path = n == 0 ? first : first + "." + std::to_string(n);
            std::string problem;
            platform::UniqueFd folder = OwnFolder(path, make, problem);
            if (folder) return folder;
            if (n == 0) why = problem;
        }
    }
    return {};
}

// Takes an exclusive flock of fd, waiting up to limitMs for its holder. The wait blocks in the
// kernel, in a thread of its own, so that it can end at the limit; a thread whose wait was given
// up lets go of the lock as soon as it gets it. Returns fd when the lock is held, else nothing
// (errno: ETIMEDOUT at the limit).
platform::UniqueFd LockWithin(platform::UniqueFd fd, int limitMs,
                              const std::function<void()>& waiting) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK) return {};
    if (waiting) waiting();
    struct Wait {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool givenUp = false;
        int error = 0;
        platform::UniqueFd fd;
    };
    auto wait = std::make_shared<Wait>();
    wait->fd = std::move(fd);
    try {
        std::thread([wait] {
            int r;
            do {
                r = ::flock(wait->fd.get(), LOCK_EX);
            } while (r != 0 && errno == EINTR);
            const std::lock_guard<std::mutex> hold(wait->mutex);
            wait->error = r == 0 ? 0 : errno;
            wait->done = true;
            if (wait->givenUp) wait->fd.reset();
            wait->ended.notify_one();
        }).detach();
    } catch (const std::system_error& e) {
        errno = e.code().value();
        return {};
    }
    std::unique_lock<std::mutex> hold(wait->mutex);
    if (!wait->ended.wait_for(hold, std::chrono::milliseconds(limitMs),
                              [&wait] { return wait->done; })) {
        wait->givenUp = true;
        errno = ETIMEDOUT;
        return {};
    }
    errno = wait->error;
    return wait->error ? platform::UniqueFd() : std::move(wait->fd);
}

}  // namespace

PlacementLock::PlacementLock(const std::string& folder, int limitMs,
                             const std::function<void()>& waiting) {
    const auto identity = platform::IdentityOfPath(folder);
    if (!identity) {
        error_ = std::string("its folder cannot be reached: ") + std::strerror(errno);
        return;
    }
    std::string lockFolderPath, why;
    lockFolder_ = LockFolder(lockFolderPath, why);
    if (!lockFolder_) {
        error_ = "no folder of this user's own for its lock: " + why;
        return;
    }
    name_ = std::to_string(identity->device) + "-" + std::to_string(identity->inode) + ".lock";
    const std::string lock = lockFolderPath + "/" + name_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        platform::UniqueFd file(::openat(lockFolder_.get(), name_.c_str(),
                                         O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) {
            error_ = "its lock " + lock + " cannot be opened: " + std::strerror(errno);
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        file = LockWithin(std::move(file), static_cast<int>(std::max<int64_t>(0, left.count())),
                          waiting);
        if (!file) {
            error_ = errno == ETIMEDOUT
                         ? "its lock " + lock + " has been held by another simulator for " +
                               std::to_string(limitMs) + " ms"
                         : "its lock " + lock + " cannot be taken: " + std::strerror(errno);
            return;
        }
        // The holder before removed the file as it let go: a lock of a removed file locks
        // nothing, the file by that name is the lock.
        struct stat named {};
        if (::fstatat(lockFolder_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            platform::SameFile(platform::IdentityOf(named), platform::IdentityOf(file.get()))) {
            fd_ = std::move(file);
            return;
        }
    }
}

PlacementLock::~PlacementLock() {
    // Removed while it is still held, so that no lock file stays behind for every folder ever
    // used; who waits for it then finds it gone and takes the next one.
    if (fd_) ::unlinkat(lockFolder_.get(), name_.c_str(), 0);
}

}  // namespace qelo::writersim
