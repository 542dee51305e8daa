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
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/file_identity.h"
#include "platform/own_folder.h"

namespace qelo::writersim {
namespace {

// How often a wait for the lock looks whether a stop was asked for.
constexpr int StopCheckMs = 100;

// Takes an exclusive flock of fd, waiting up to limitMs for its holder. The wait blocks in the
// kernel, in a thread of its own, so that it can end at the limit; a thread whose wait was given
// up lets go of the lock as soon as it gets it. Returns fd when the lock is held, else nothing
// (errno: ETIMEDOUT at the limit, ECANCELED when stop was set meanwhile).
platform::UniqueFd LockWithin(platform::UniqueFd fd, int limitMs,
                              const std::function<void()>& waiting, const std::atomic<bool>* stop) {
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::unique_lock<std::mutex> hold(wait->mutex);
    while (!wait->done) {
        const bool stopped = stop && stop->load();
        if (stopped || std::chrono::steady_clock::now() >= deadline) {
            wait->givenUp = true;
            errno = stopped ? ECANCELED : ETIMEDOUT;
            return {};
        }
        wait->ended.wait_until(hold,
                               std::min(deadline, std::chrono::steady_clock::now() +
                                                      std::chrono::milliseconds(StopCheckMs)));
    }
    errno = wait->error;
    return wait->error ? platform::UniqueFd() : std::move(wait->fd);
}

}  // namespace

PlacementLock::PlacementLock(const std::string& folder, int limitMs, const PlacementWait& wait) {
    const auto identity = platform::IdentityOfPath(folder);
    if (!identity) {
        error_ = std::string("its folder cannot be reached: ") + std::strerror(errno);
        return;
    }
    platform::OwnFolder lockFolder = platform::OpenOwnFolder("qelwritersim");
    if (!lockFolder) {
        error_ = "no folder of this user's own for its lock: " + lockFolder.error;
        return;
    }
    lockFolder_ = std::move(lockFolder.fd);
    name_ = std::to_string(identity->device) + "-" + std::to_string(identity->inode) + ".lock";
    const std::string lock = lockFolder.path + "/" + name_;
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
                          wait.waiting, wait.stop);
        if (!file && errno == ECANCELED) {
            stopped_ = true;
            return;
        }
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
