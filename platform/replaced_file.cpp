#include "platform/replaced_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace qelo::platform {
namespace {

// The file that path leads to, opened for writing by the kernel's walk, as any program that
// writes it would open it: its link protections and permissions decide. Nothing is written to it.
class Target {
  public:
    // "" or why path cannot be replaced.
    std::string Open(const std::string& path) {
        made_ = !IdentityOfPath(path) && errno == ENOENT;
        RegularFile file = RegularFile::Open(path, O_WRONLY | O_CREAT, 0666);
        if (!file.ok()) {
            made_ = false;
            // A reason of the file's kind reads on from its name as it stands ("is a directory").
            const int err = file.errorNumber();
            return err && err != EISDIR ? std::strerror(err) : file.error();
        }
        if (::fstat(file.fd(), &st_) != 0) return Abandon(errno);
        // The rename needs a name in a folder: the one the kernel's walk ended at, no other.
        name_ = NameOfFile(path, IdentityOf(st_));
        if (name_.empty())
            return st_.st_nlink == 0 ? "has been deleted" : "was moved while it was replaced";
        return "";
    }

    const std::string& name() const { return name_; }
    const struct stat& status() const { return st_; }

    // Removes what Open made, and only that; returns reason.
    std::string Abandon(std::string reason) {
        if (made_ && !name_.empty() && NameOfFile(name_, IdentityOf(st_)) == name_)
            ::unlink(name_.c_str());
        made_ = false;
        return reason;
    }
    std::string Abandon(int err) { return Abandon(std::string(std::strerror(err))); }

  private:
    struct stat st_ {};
    std::string name_;
    bool made_ = false;
};

// A new file in folder, made exclusively under a short name of its own (so that a target whose
// name is near the file-name limit can still be replaced); invalid with errno when none can be
// made.
UniqueFd CreateBeside(const std::string& folder, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/." + program_invocation_short_name + std::to_string(getpid()) + "-" +
               std::to_string(attempt);
        UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd || errno != EEXIST) return fd;
    }
    return UniqueFd();
}

bool WriteAll(int fd, const void* bytes, size_t n) {
    const auto* from = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t w = ::write(fd, from, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        from += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The old file's owner and group where the system lets us give them (as root), and its permission
// bits: a set-id bit would hand the runner's rights to whoever may run the file.
bool TakeOver(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return false;
    return ::fchmod(fd, old.st_mode & 0777) == 0;
}

// The rename is an entry of the folder: synced, it survives a crash. A folder the user may write
// but not read cannot be opened to sync; its entry is then left to the system.
bool SyncFolder(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno == EACCES;
    return ::fsync(dir.get()) == 0;
}

}  // namespace

std::string ReplacementProblem(const std::string& path, const ReplacementRole& role) {
    Target target;
    std::string problem = target.Open(path);
    if (!problem.empty()) return problem;
    if (role) problem = role(IdentityOf(target.status()));
    if (problem.empty()) {
        std::string temp;
        if (!CreateBeside(FolderOf(target.name()), temp)) return target.Abandon(errno);
        ::unlink(temp.c_str());
    }
    return target.Abandon(problem);
}

std::string ReplaceFile(const std::string& path, const void* bytes, size_t n) {
    Target target;
    const std::string problem = target.Open(path);
    if (!problem.empty()) return problem;
    const std::string folder = FolderOf(target.name());
    std::string temp;
    UniqueFd fd = CreateBeside(folder, temp);
    if (!fd) return target.Abandon(errno);
    bool ok = TakeOver(fd.get(), target.status()) && WriteAll(fd.get(), bytes, n) &&
              ::fsync(fd.get()) == 0;
    int err = errno;
    if (!fd.Close() && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.name().c_str()) == 0)
        return SyncFolder(folder) ? "" : std::strerror(errno);
    if (ok) err = errno;
    ::unlink(temp.c_str());
    return target.Abandon(err);
}

}  // namespace qelo::platform
