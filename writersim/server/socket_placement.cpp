#include "writersim/server/socket_placement.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_identity.h"
#include "platform/new_file.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"
#include "writersim/server/placement_lock.h"

namespace qelo::writersim {
namespace {

// How long a start waits for another simulator in the same folder to place its socket: each
// holds the lock for a moment, unless it was stopped meanwhile.
constexpr int PlacementLockLimitMs = 30000;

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

enum class Existing { None, Stale, InUse, NotASocket, Unknown };

// What stands at path now; with Unknown, the reason in errno.
Existing Examine(const std::string& path, const sockaddr_un& address) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Existing::None : Existing::Unknown;
    if (!S_ISSOCK(st.st_mode)) return Existing::NotASocket;
    // Only a socket that nobody answers on is stale. The probe does not wait: a peer that never
    // accepts would hold the lock with it.
    const platform::UniqueFd probe(
        socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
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
// the socket then never meets one that still refuses it. The name is random, so that nobody can
// take it first, and short (ten letters), so that it fits an address in most folders that the
// socket's own path fits. Returns the name, or "" when none could be bound or it fits no socket
// address (the socket is then bound in place).
std::string BindStaged(int fd, const std::string& folder) {
    // Another name is tried only when one was taken, which is never by chance.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string letters = platform::RandomLetters(10);
        if (letters.empty()) return "";
        const std::string name = folder + "/.qelwritersim" + letters;
        sockaddr_un address{};
        if (!ToAddress(name, address)) return "";
        if (bind(fd, AsAddress(address), sizeof address) == 0) return name;
        if (errno != EADDRINUSE) return "";
    }
    return "";
}

}  // namespace

bool PlaceListeningSocket(const std::string& path, PlacedSocket& placed, std::string& error,
                          const PlacementWait& wait) {
    sockaddr_un address{};
    if (!ToAddress(path, address)) {
        error = path + ": socket path too long";
        return false;
    }
    const std::string folder = platform::FolderOf(path);
    const PlacementLock lock(folder, PlacementLockLimitMs, wait);
    if (!lock.locked()) {
        error = lock.stopped() ? "" : path + ": cannot listen: " + lock.error();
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
    const std::string staging = fd ? BindStaged(fd.get(), folder) : "";
    const auto staged = staging.empty() ? std::nullopt : platform::IdentityOfPath(staging);
    const bool bound =
        fd && (!staging.empty() || bind(fd.get(), AsAddress(address), sizeof address) == 0);
    const bool inPlace = bound && listen(fd.get(), 4) == 0 &&
                         (staging.empty() || link(staging.c_str(), path.c_str()) == 0);
    const int err = errno;
    // The staging name goes again, if it is still the file this simulator made.
    struct stat now {};
    if (!staging.empty() && lstat(staging.c_str(), &now) == 0 &&
        platform::SameFile(platform::IdentityOf(now), staged))
        unlink(staging.c_str());
    const auto placedIdentity = inPlace ? platform::IdentityOfPath(path) : std::nullopt;
    if (!placedIdentity) {
        error = path + ": cannot listen: " + std::strerror(inPlace ? errno : err);
        return false;
    }
    placed.fd = std::move(fd);
    placed.identity = *placedIdentity;
    return true;
}

}  // namespace qelo::writersim
