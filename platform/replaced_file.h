// Replacing a file whole: the new content goes to a new file beside it, which takes the old one's
// place only once it is complete, so that a failed write (a full disk, a file-size limit) leaves
// the old file as it was. A symbolic link stays a link: the file it leads to (which need not
// exist yet) is the one replaced. Other hard links of that file keep the old content.
#pragma once

#include <cstddef>
#include <string>

namespace qelo::platform {

// Why path cannot be replaced, found without writing anything, for a check before the work whose
// result goes there: "" or a reason to follow the file's name ("is a directory", "is a FIFO, not
// a regular file", "No such file or directory" for a missing folder, "Permission denied").
std::string ReplacementProblem(const std::string& path);

// Writes the bytes to a new file beside the target and renames it into place; the new file
// takes the old one's permissions. Returns "" or the reason (as ReplacementProblem, or the
// failing write's: "File too large", "No space left on device").
std::string ReplaceFile(const std::string& path, const void* bytes, size_t n);

}  // namespace qelo::platform
