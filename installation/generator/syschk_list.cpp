#include <cstdio>
#include <stdexcept>

#include "installation/generator/generators.h"

namespace qelo::installation {

// The start-up check reads lines of at most 35 characters and cuts names behind a three-letter
// extension.
constexpr size_t kMaxLine = 35;

std::string FileByteSum(const std::vector<uint8_t>& bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    char text[9];
    std::snprintf(text, sizeof text, "%08X", sum);
    return text;
}

std::string SysChkList(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    std::string list = "; Byte sums of the bin/ files";
    for (const auto& [name, bytes] : files) {
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot + 4 != name.size() ||
            name.find('#') != std::string::npos)
            throw std::invalid_argument(name + ": a listed name needs a three-letter extension");
        std::string line = "@" + name + "#" + FileByteSum(bytes);
        if (line.size() > kMaxLine)
            throw std::invalid_argument(name + ": the line would pass 35 characters");
        list += "\n" + line;
    }
    // No line end after the last entry, so no reader meets an empty last line.
    return list;
}

}  // namespace qelo::installation
