// Any bytes as an INI file, gone over once line by line with the profile services' rules, as the
// INI reader applies them: the line rule, the name rule and the number rule must take anything.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ini_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qelo::platform;
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool first = true;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const IniLine line = ParseIniLine(text.substr(start, end - start), first);
        if (line.kind == IniLine::Key) {
            SameIniName(line.name, "MaxSec");
            ParseIniInteger(line.value);
        }
        first = false;
        start = end + 1;
    }
    return 0;
}
