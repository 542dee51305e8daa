// Files for tests: wave files (written byte by byte, so that odd layouts can be made on purpose)
// and plain bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagetools/builder/wave_file.h"

namespace qelo::support {

// Writes bytes (or a text's bytes) to a file; throws on failure.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteBytes(const std::string& path, const std::string& text);

}  // namespace qelo::support
