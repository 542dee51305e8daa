// Which file a descriptor or a path stands for, whatever name led to it: two names of one file (a
// hard or a symbolic link) have one identity.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace qelo::platform {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

inline FileIdentity IdentityOf(const struct stat& st) {
    return FileIdentity{st.st_dev, st.st_ino};
}
// Nothing for a descriptor that is no file (-1, or a stream that has none).
std::optional<FileIdentity> IdentityOf(int fd);
// The file that the kernel's walk of path reaches, its symbolic links followed; nothing when the
// walk fails (errno tells why).
std::optional<FileIdentity> IdentityOfPath(const std::string& path);
// True only when both are known and are one file.
bool SameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b);

// The name by which the file that path led the kernel to can be renamed over or removed: path
// itself when its last name is no symbolic link, else the name at the end of its links, but only
// while that name still is the file id (an entry, not a link). Empty when no such name is left:
// the file was deleted or a name changed meanwhile. Never a name worked out alone: the links are
// only read to find a candidate, and the kernel's look at the candidate decides.
std::string NameOfFile(const std::string& path, const FileIdentity& id);

}  // namespace qelo::platform
