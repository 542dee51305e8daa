/*
 * Identifies files by device and inode and finds the directory entry behind a path. NameOfFile
 * follows links by hand, one hop at a time, and accepts the end only if its identity matches the
 * one given.
 */
#include "platform/file_identity.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace qelo::platform {
namespace {

// As many links as the kernel follows in one path before it gives up on a loop.
constexpr int kMaxLinkHops = 40;

}  // namespace

std::optional<FileIdentity> IdentityOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    return IdentityOf(st);
}

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdentityOf(st);
}

bool SameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
    // Both parts are needed, as inode numbers are unique only within one device.
    return a && b && a->device == b->device && a->inode == b->inode;
}

std::string NameOfFile(const std::string& path, const FileIdentity& id) {
    std::string name = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) return {};
        if (!S_ISLNK(st.st_mode)) return SameFile(IdentityOf(st), id) ? name : std::string();
        char target[PATH_MAX];
        const ssize_t n = ::readlink(name.c_str(), target, sizeof target);
        // readlink cuts a long target silently and adds no zero byte, so a full buffer may be a
        // cut name and is refused.
        if (n <= 0 || static_cast<size_t>(n) == sizeof target) return {};
        const std::string to(target, static_cast<size_t>(n));
        const size_t slash = name.rfind('/');
        // A relative target counts from the link's folder: "/a/link" to "b" gives "/a/b".
        name = to[0] == '/' || slash == std::string::npos ? to : name.substr(0, slash + 1) + to;
    }
    return {};
}

}  // namespace qelo::platform
