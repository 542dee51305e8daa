// Any bytes as the system-file list "bin/SysChk.lst": every line goes through the line rule.
#include <cstddef>
#include <cstdint>
#include <string>

#include "soundproject/catalogue/system_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ParseSysChkLine(line);
        start = end + 1;
    }
    return 0;
}
