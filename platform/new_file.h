// New files of the user's own under names that nobody can guess, for content that must not be
// lost: no other user can have made the name first, or replace the file once it is there.
#pragma once

#include <cstddef>
#include <string>

#include "platform/unique_fd.h"

namespace qelo::platform {

// count random letters and digits from the kernel's generator, for a name that nobody can guess
// and so take first; "" with errno when the generator has none.
std::string RandomLetters(size_t count);

// A new file in the folder that the descriptor folder stands for, named prefix, 16 random letters
// and suffix, made exclusively (no symbolic link followed) with mode 0600 and open for writing;
// its name (in the folder) in name. Invalid, with errno, when none can be made.
UniqueFd CreateNewFile(int folder, const std::string& prefix, const std::string& suffix,
                       std::string& name);

// Writes all n bytes at the start of the file, going on after short writes and interruptions;
// false with errno when a write fails.
bool WriteAll(int fd, const void* bytes, size_t n);

// Writes the bytes to a new file made as CreateNewFile makes it, and syncs it. Returns "" and the
// file's name (in the folder) in name, or the reason; a file that could not be written whole is
// removed again.
std::string WriteNewFile(int folder, const std::string& prefix, const std::string& suffix,
                         const void* bytes, size_t n, std::string& name);

}  // namespace qelo::platform
