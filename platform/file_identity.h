// Which file an open descriptor stands for, whatever name led to it: two names of one file (a hard
// or a symbolic link) have one identity.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace qelo::platform {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// Nothing for a descriptor that is no file (-1, or a stream that has none).
std::optional<FileIdentity> IdentityOf(int fd);
// True only when both are known and are one file.
bool SameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b);
// The path by which the file of fd can be found now, every symbolic link resolved; empty when it
// cannot be told.
std::string ResolvedPathOf(int fd);

}  // namespace qelo::platform
