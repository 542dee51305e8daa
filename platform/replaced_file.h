// Replacing a file whole, as careful editors do. Where nothing but the content changes (a file the
// run makes, or one of the runner's own with one link whose group, ACLs and attributes a new file
// would have as well), the new content goes to a new file beside it, which takes the old one's
// name only once it is complete: a failed write (a full disk, a file-size limit) leaves the old
// file as it was, and a crash leaves the old content or the new. Everywhere else the content is
// written into the file itself, as the shell writes it, so that its owner, group, permission bits,
// ACLs, attributes and other links stay; its space is taken first where the file system can, so
// that a full disk is found before anything changes. A symbolic link stays a link: the file it
// leads to (which need not exist yet) is the one replaced. No result keeps a set-user-id or
// set-group-id bit.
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
// the replacement itself: path is opened for writing (and made where it is missing); nothing is
// written, and what the check made it removes again.
std::string ReplacementProblem(const std::string& path, const ReplacementRole& role = {});

// Writes the bytes over path's content as above. After the check, only the file that was opened
// and the folder in which it has its name are used, never the path again. Returns "" or the
// reason (as ReplacementProblem, or the failing write's: "File too large", "No space left on
// device"). Where the new content is in place but its folder cannot be synced, so that a crash
// may still lose it, the run succeeds and warning (when given) says so, to follow the file's name.
std::string ReplaceFile(const std::string& path, const void* bytes, size_t n,
                        std::string* warning = nullptr);

}  // namespace qelo::platform
