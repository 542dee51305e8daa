// Replacing a file whole: the new content goes to a new file beside it, which takes the old one's
// place only once it is complete, so that a failed write (a full disk, a file-size limit) leaves
// the old file as it was. A symbolic link stays a link: the file it leads to (which need not
// exist yet) is the one replaced. Other hard links of that file keep the old content.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/file_identity.h"

namespace qelo::platform {

// Says why the file a path leads to must not be replaced although it could be ("it is the
// socket"), or "".
using ReplacementRole = std::function<std::string(const FileIdentity&)>;

// Why path cannot be replaced, for a check before the work whose result goes there: "" or a
// reason to follow the file's name ("is a directory", "is a FIFO, not a regular file", "No such
// file or directory" for a missing folder, "Permission denied"). The kernel decides as it would for
// the replacement itself: path is opened for writing (and made where it is missing) and a new file
// is made beside it; nothing is written, and what the check made it removes again.
std::string ReplacementProblem(const std::string& path, const ReplacementRole& role = {});

// Writes the bytes to a new file beside the target and renames it into place, then syncs the
// folder, so that the replacement survives a crash. The new file takes the old one's permission
// bits, never a set-user-id or set-group-id bit, and its owner and group where the system allows
// (as root); otherwise it is the runner's. Returns "" or the reason (as ReplacementProblem, or the
// failing write's: "File too large", "No space left on device").
std::string ReplaceFile(const std::string& path, const void* bytes, size_t n);

}  // namespace qelo::platform
