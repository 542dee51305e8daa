// The chip model name of a ROM image, found in its header text.
#pragma once

#include <string>

// The model name ("Qelo3K10") of the first chip tag that stands at the first "Qelo" of the header
// text (at most 512 bytes after the 32-byte header, up to the first zero byte); empty when the
// file cannot be read or the tag names no known model.
std::string ReadDatDeviceName(const std::string& path);
