#include "platform/replaced_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file_seams.h"
#include "platform/new_file.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace qelo::platform {
namespace {

// As many links as the kernel follows in one path before it gives up on a loop.
constexpr int kMaxLinkHops = 40;

// A path as the folder the kernel walks to and the last name in it; no last name where the path
// ends in '/', "." or "..", which can only name a folder.
struct SplitPath {
    std::string folder, last;
};

SplitPath Split(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last == "." || last == "..") last.clear();
    return {FolderOf(path), std::move(last)};
}

// A folder, open, and a name in it.
struct Place {
    UniqueFd folder;
    std::string name;
};

// Where name's symbolic links end, seen from folder: the folder and the name of the entry that is
// no link (or is missing). Each link's folder part is walked by the kernel from the folder that
// holds the link, as its own walk of the link goes; nothing on the way is walked from a path
// again. Nothing, with errno, when a folder on the way cannot be opened.
std::optional<Place> EndOfLinks(int folder, std::string name) {
    Place place{UniqueFd(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)), std::move(name)};
    if (!place.folder) return std::nullopt;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? std::optional<Place>(std::move(place)) : std::nullopt;
        if (!S_ISLNK(st.st_mode)) return place;
        char text[PATH_MAX];
        const ssize_t n = ::readlinkat(place.folder.get(), place.name.c_str(), text, sizeof text);
        if (n <= 0 || static_cast<size_t>(n) == sizeof text) {
            errno = n < 0 ? errno : ENAMETOOLONG;
            return std::nullopt;
        }
        SplitPath next = Split(std::string(text, static_cast<size_t>(n)));
        if (next.last.empty()) {
            errno = EISDIR;
            return std::nullopt;
        }
        UniqueFd to(
            ::openat(place.folder.get(), next.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!to) return std::nullopt;
        place = Place{std::move(to), std::move(next.last)};
    }
    errno = ELOOP;
    return std::nullopt;
}

// The reason a refused RegularFile gives, to follow the file's name.
std::string Reason(const RegularFile& file) {
    const int err = file.errorNumber();
    // A reason of the file's kind reads on from its name as it stands ("is a directory").
    return err && err != EISDIR ? std::strerror(err) : file.error();
}

// The file that a path leads to, opened for writing by the kernel's walk, as any program that
// writes it would open it (O_CREAT, so its link protections and permissions decide), and the
// folder in which it has its name, open: everything after the check acts on these two, never on
// the path again.
class Target {
  public:
    // "" or why path cannot be replaced.
    std::string Open(const std::string& path);

    int fd() const { return file_.get(); }
    int folder() const { return folder_.get(); }
    const std::string& name() const { return name_; }
    const struct stat& status() const { return st_; }
    // Whether this run made the file: only then is it removed again on failure.
    bool made() const { return made_; }
    // Whether name() in folder() still is the file.
    bool StillNamed() const {
        struct stat now {};
        return ::fstatat(folder(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               SameFile(IdentityOf(now), IdentityOf(st_));
    }

    // Removes what Open made, and only that; returns reason.
    std::string Abandon(std::string reason) {
        if (made_ && StillNamed()) ::unlinkat(folder(), name_.c_str(), 0);
        made_ = false;
        return reason;
    }

  private:
    // Makes name in folder, known to be new: true, or false with errno.
    bool Make(int folder, const std::string& name) {
        UniqueFd fd(::openat(folder, name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                             0666));
        if (!fd) return false;
        file_ = std::move(fd);
        made_ = true;
        return true;
    }
    std::string Opened(UniqueFd folder, std::string name) {
        folder_ = std::move(folder);
        name_ = std::move(name);
        return ::fstat(fd(), &st_) == 0 ? "" : Abandon(std::strerror(errno));
    }

    UniqueFd file_, folder_;
    std::string name_;
    struct stat st_ {};
    bool made_ = false;
};

std::string Target::Open(const std::string& path) {
    const SplitPath split = Split(path);
    if (split.last.empty()) {
        // Only a folder can be named so; the open says which way it fails.
        const RegularFile file = RegularFile::Open(path, O_WRONLY | O_CREAT);
        return file.ok() ? "is a directory" : Reason(file);
    }
    UniqueFd folder(::open(split.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::strerror(errno);
    // A name can change between the steps below; each round starts from what is there now.
    for (int round = 0; round < 8; ++round) {
        if (Make(folder.get(), split.last)) return Opened(std::move(folder), split.last);
        if (errno != EEXIST) return std::strerror(errno);
        UniqueFd look(::openat(folder.get(), split.last.c_str(), O_PATH | O_CLOEXEC));
        if (!look && errno == ENOENT) {
            // A dangling link: the kernel let it be followed; the file is made where it ends.
            std::optional<Place> end = EndOfLinks(folder.get(), split.last);
            if (!end) return std::strerror(errno);
            Step(TestSeams().afterLook);
            if (Make(end->folder.get(), end->name))
                return Opened(std::move(end->folder), std::move(end->name));
            if (errno != EEXIST) return std::strerror(errno);
            continue;  // another program made it meanwhile: it is theirs, opened as such
        }
        if (!look) return std::strerror(errno);
        RegularFile file = RegularFile::OpenAt(folder.get(), split.last, O_WRONLY | O_CREAT);
        if (!file.ok()) return Reason(file);
        file_ = file.Release();
        if (::fstat(fd(), &st_) != 0) return std::strerror(errno);
        Step(TestSeams().afterOpen);
        if (st_.st_nlink == 0) return "has been deleted";
        // A rename needs the name the file has in a folder: the one the kernel's walk ended at.
        std::optional<Place> end = EndOfLinks(folder.get(), split.last);
        if (!end) return "was moved while it was replaced";
        folder_ = std::move(end->folder);
        name_ = std::move(end->name);
        return StillNamed() ? "" : "was moved while it was replaced";
    }
    return std::strerror(EEXIST);
}

// A file's extended attributes (its ACLs among them), names and values in one sorted text;
// nothing when they cannot be read.
std::optional<std::string> AttributesOf(int fd) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? std::optional<std::string>("") : std::nullopt;
    std::string list(static_cast<size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got < 0) return std::nullopt;
    std::vector<std::string> names;
    for (size_t at = 0; at < static_cast<size_t>(got); at += names.back().size() + 1)
        names.emplace_back(list.c_str() + at);
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names) {
        const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        std::string value(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        if (length < 0 || ::fgetxattr(fd, name.c_str(), value.data(), value.size()) != length)
            return std::nullopt;
        all += name + '\0' + std::to_string(value.size()) + '\0' + value;
    }
    return all;
}

// The content in a new file beside the target, renamed over its name, where the new file is all
// that the old one was but its content: the runner's, with the same group, permission bits
// (never a set-id bit), ACLs and attributes. Nothing when it cannot be so, or when the name cannot
// be renamed over: the target is then written in place. Otherwise "" or why it failed, with the
// new file gone again.
std::optional<std::string> RenameOver(const Target& target, const void* bytes, size_t n) {
    // A short name, so that a target whose name is near the file-name limit can still be
    // replaced.
    std::string temp;
    UniqueFd fd = CreateNewFile(target.folder(), ".", "~", temp);
    if (!fd) return std::nullopt;
    const auto fail = [&](std::optional<std::string> reason) {
        ::unlinkat(target.folder(), temp.c_str(), 0);
        return reason;
    };
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_gid != target.status().st_gid ||
        ::fchmod(fd.get(), target.status().st_mode & 0777) != 0)
        return fail(std::nullopt);
    // Compared once the permission bits are set: they are an ACL's mask.
    const std::optional<std::string> attributes = AttributesOf(fd.get());
    if (!attributes || attributes != AttributesOf(target.fd())) return fail(std::nullopt);
    if (!WriteAll(fd.get(), bytes, n) || ::fsync(fd.get()) != 0) return fail(std::strerror(errno));
    if (!fd.Close()) return fail(std::strerror(errno));
    if (!target.StillNamed()) return fail(std::string("was moved while it was replaced"));
    if (::renameat(target.folder(), temp.c_str(), target.folder(), target.name().c_str()) != 0)
        // A file mounted over its name (a container's file of its host's) can only be written.
        return fail(errno == EBUSY ? std::nullopt
                                   : std::optional<std::string>(std::strerror(errno)));
    return std::string();
}

// The content written into the file the kernel opened, as the shell writes it: its owner, group,
// permission bits (but a set-id bit), ACLs, attributes and other links stay. Its space is taken
// first where the file system can, so that a full disk or a file-size limit is found before
// anything changes. "" or why it failed.
std::string WriteInPlace(const Target& target, const void* bytes, size_t n) {
    const int fd = target.fd();
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        n > limit.rlim_cur)
        return std::strerror(EFBIG);
    if (n > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(n)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return std::strerror(errno);
    // A set-id bit would hand its owner's rights to whoever runs the new content. One who may not
    // take it off is no owner, and the kernel takes it off at that one's write.
    const mode_t mode = target.status().st_mode;
    if ((mode & (S_ISUID | S_ISGID)) && ::fchmod(fd, mode & 01777) != 0 && errno != EPERM)
        return std::strerror(errno);
    if (!WriteAll(fd, bytes, n) || ::ftruncate(fd, static_cast<off_t>(n)) != 0 || ::fsync(fd) != 0)
        return std::strerror(errno);
    return "";
}

// A new name is an entry of its folder: synced, it survives a crash. A folder the runner may
// write but not read cannot be opened to sync; its entry is then left to the system. 0, or -1
// with errno.
int SyncFolder(int folder) {
    UniqueFd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno == EACCES ? 0 : -1;
    if (TestSeams().syncFolder) return TestSeams().syncFolder(dir.get());
    return ::fsync(dir.get());
}

}  // namespace

std::string ReplacementProblem(const std::string& path, const ReplacementRole& role) {
    Target target;
    std::string problem = target.Open(path);
    if (problem.empty()) {
        Step(TestSeams().afterCheck);
        if (role) problem = role(IdentityOf(target.status()));
    }
    return target.Abandon(problem);
}

std::string ReplaceFile(const std::string& path, const void* bytes, size_t n,
                        std::string* warning) {
    Target target;
    const std::string problem = target.Open(path);
    if (!problem.empty()) return target.Abandon(problem);
    Step(TestSeams().afterCheck);
    const struct stat& st = target.status();
    std::optional<std::string> renamed;
    if (target.made() || (st.st_uid == ::geteuid() && st.st_nlink == 1))
        renamed = RenameOver(target, bytes, n);
    const std::string failed = renamed ? *renamed : WriteInPlace(target, bytes, n);
    if (!failed.empty()) return target.Abandon(failed);
    if ((renamed || target.made()) && SyncFolder(target.folder()) != 0 && warning)
        *warning = std::string(
                       "holds the new content, which may not survive a crash: its folder "
                       "cannot be synced: ") +
                   std::strerror(errno);
    return "";
}

}  // namespace qelo::platform
