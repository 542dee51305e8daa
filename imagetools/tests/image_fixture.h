// Images made in a temporary file, for the library's own tests.
#pragma once

#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include "imagetools/format/image_format.h"
#include "imagetools/support/image_builder.h"

namespace qelo::test {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

inline FilePtr OpenBytes(const std::vector<uint8_t>& bytes) {
    FilePtr f(std::tmpfile(), &std::fclose);
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    return f;
}

// ROM content whose bytes all differ from their neighbours, so that any misplaced byte shows.
inline std::vector<uint8_t> PatternRom(size_t size, const std::vector<uint8_t>& sysInfo) {
    std::vector<uint8_t> rom(size);
    for (size_t i = 0; i < size; ++i) rom[i] = static_cast<uint8_t>(i * 7 + 3);
    std::copy(sysInfo.begin(), sysInfo.end(), rom.begin());
    return rom;
}

}  // namespace qelo::test
