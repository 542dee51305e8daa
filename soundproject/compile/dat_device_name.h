// The chip model name of a ROM image, found in its header text.
#pragma once

#include <cstdint>
#include <string>

// The model name ("Qelo3K10") of the first chip tag that stands at the first "Qelo" of the header
// text (at most 512 bytes after the 32-byte header, up to the first zero byte); empty when the
// file cannot be read, is no regular file or the tag names no known model.
std::string ReadDatDeviceName(const std::string& path);

// A ROM size as the link script and the checker take it: upper-case hexadecimal, at least six
// digits (-1 as FFFFFFFF).
std::string RomSizeText(std::int32_t size);
