// A new file of the user's own under a name that nobody can guess, for content that must not be
// lost: no other user can have made the name first, or replace the file once it is there.
#pragma once

#include <cstddef>
#include <string>

namespace qelo::platform {

// Writes the bytes to a new file in the folder that the descriptor folder stands for, named prefix,
// random letters and suffix, made exclusively with mode 0600, and syncs it. Returns "" and the
// file's name (in the folder) in name, or the reason; a file that could not be written whole is
// removed again.
std::string WriteNewFile(int folder, const std::string& prefix, const std::string& suffix,
                         const void* bytes, size_t n, std::string& name);

}  // namespace qelo::platform
