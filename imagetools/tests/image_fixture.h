// Images made in a temporary file, for the library's own tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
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

// A path that cannot be opened for writing: path itself made read-only, or, where the user's
// rights ignore file modes (root), a kernel file that refuses writing to everyone. Empty when
// there is none.
inline std::string ReadOnlyFile(const std::string& path) {
    chmod(path.c_str(), 0444);
    for (const std::string& candidate : {path, std::string("/sys/kernel/notes")}) {
        if (std::FILE* f = std::fopen(candidate.c_str(), "r+b")) {
            std::fclose(f);
            continue;
        }
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace qelo::test
