#include "writersim/server/socket_placement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace qelo::writersim {
namespace {

// How long a start waits for another simulator in the same folder to place its socket.
constexpr int FolderLockLimitMs = 5000;

bool ToAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

const sockaddr* AsAddress(const sockaddr_un& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

// The socket's folder, locked while this simulator finds out whether the socket is stale and
// puts its own in place: a check and a replacement of another simulator between them would
// leave two listening, or none. The folder itself is locked, so that no file is added for it.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (!fd_) {
            error_ = std::string("its folder cannot be opened: ") + std::strerror(errno);
            return;
        }
        // Every holder holds it only for a moment; a bounded wait, should anyone else hold it.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(FolderLockLimitMs);
        while (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                error_ = std::string("its folder cannot be locked: ") + std::strerror(errno);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        locked_ = true;
    }
    bool locked() const { return locked_; }
    const std::string& error() const { return error_; }

  private:
    platform::UniqueFd fd_;  // closing it releases the lock
    bool locked_ = false;
    std::string error_;
};

enum class Existing { None, Stale, InUse, NotASocket, Unknown };

// What stands at path now; with Unknown, the reason in errno.
Existing Examine(const std::string& path, const sockaddr_un& address) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Existing::None : Existing::Unknown;
    if (!S_ISSOCK(st.st_mode)) return Existing::NotASocket;
    // Only a socket that nobody answers on is stale.
    const platform::UniqueFd probe(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!probe) return Existing::Unknown;
    if (connect(probe.get(), AsAddress(address), sizeof address) == 0) return Existing::InUse;
    if (errno == ECONNREFUSED) return Existing::Stale;
    if (errno == ENOENT) return Existing::None;
    // A full backlog, or a socket of another kind that someone serves.
    if (errno == EAGAIN || errno == EPROTOTYPE) return Existing::InUse;
    return Existing::Unknown;
}

// Bound under a name of its own beside the socket, new (bind makes the file and never takes an
// existing name), so that it can be linked into place once it listens: a client that finds
// the socket then never meets one that still refuses it. Returns the name, or "" when no such
// name fits a socket address (the socket is then bound in place).
std::string BindStaged(int fd, const std::string& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            folder + "/.qelwritersim" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        sockaddr_un address{};
        if (!ToAddress(name, address)) return "";
        if (bind(fd, AsAddress(address), sizeof address) == 0) return name;
        if (errno != EADDRINUSE) return "";
    }
    return "";
}

}  // namespace

bool PlaceListeningSocket(const std::string& path, PlacedSocket& placed, std::string& error) {
    sockaddr_un address{};
    if (!ToAddress(path, address)) {
        error = path + ": socket path too long";
        return false;
    }
    const std::string folder = platform::FolderOf(path);
    const FolderLock lock(folder);
    if (!lock.locked()) {
        error = path + ": cannot listen: " + lock.error();
        return false;
    }
    switch (Examine(path, address)) {
        case Existing::None:
            break;
        case Existing::Stale:
            unlink(path.c_str());
            break;
        case Existing::InUse:
            error = path + ": already in use by a running writer simulator";
            return false;
        case Existing::NotASocket:
            error = path + ": exists and is not a socket";
            return false;
        case Existing::Unknown:
            error = path + ": cannot tell whether the socket is in use: " + std::strerror(errno);
            return false;
    }
    platform::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    const std::string staging = static_cast<bool>(fd) ? BindStaged(fd.get(), folder) : "";
    struct stat staged {};
    if (!staging.empty() && stat(staging.c_str(), &staged) != 0) staged = {};
    const bool bound =
        static_cast<bool>(fd) &&
        (!staging.empty() || bind(fd.get(), AsAddress(address), sizeof address) == 0);
    const bool inPlace = bound && listen(fd.get(), 4) == 0 &&
                         (staging.empty() || link(staging.c_str(), path.c_str()) == 0);
    const int err = errno;
    // The staging name goes again, if it is still the file this simulator made.
    struct stat now {};
    if (!staging.empty() && lstat(staging.c_str(), &now) == 0 && now.st_dev == staged.st_dev &&
        now.st_ino == staged.st_ino)
        unlink(staging.c_str());
    struct stat st {};
    if (!inPlace || stat(path.c_str(), &st) != 0) {
        error = path + ": cannot listen: " + std::strerror(inPlace ? errno : err);
        return false;
    }
    placed.fd = std::move(fd);
    placed.device = st.st_dev;
    placed.inode = st.st_ino;
    return true;
}

}  // namespace qelo::writersim
