#include "platform/replaced_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/regular_file.h"

namespace qelo::platform {
namespace {

// A new file in folder, made exclusively under a short name of its own (so that a target whose
// name is near the file-name limit can still be replaced); -1 with errno when none can be made.
int CreateBeside(const std::string& folder, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/." + program_invocation_short_name + std::to_string(getpid()) + "-" +
               std::to_string(attempt);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, const void* bytes, size_t n) {
    const auto* from = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t w = write(fd, from, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        from += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

namespace {

// Why target, the end of path's links, cannot be replaced, or "".
std::string TargetProblem(const std::string& target) {
    if (target.empty()) return std::strerror(errno);
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return NotRegularReason(target);
        // The rename needs only the folder's permission; the file's own decides, as for any
        // program that writes it.
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
    }
    // The new file is made in the folder and renamed there.
    if (faccessat(AT_FDCWD, FolderOf(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return std::strerror(errno);
    return "";
}

}  // namespace

std::string ReplacementProblem(const std::string& path) {
    return TargetProblem(FollowLinks(path));
}

std::string ReplaceFile(const std::string& path, const void* bytes, size_t n) {
    // A symbolic link stays a link: what it leads to is replaced.
    const std::string target = FollowLinks(path);
    const std::string problem = TargetProblem(target);
    if (!problem.empty()) return problem;
    std::string temp;
    const int fd = CreateBeside(FolderOf(target), temp);
    if (fd < 0) return std::strerror(errno);
    struct stat old {};
    bool ok = stat(target.c_str(), &old) != 0 || fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, bytes, n) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) == 0) return "";
    if (ok) err = errno;
    unlink(temp.c_str());
    return std::strerror(err);
}

}  // namespace qelo::platform
