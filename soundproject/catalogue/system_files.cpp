#include "soundproject/catalogue/system_files.h"

#include <fcntl.h>

#include <cstdio>
#include <vector>

#include "platform/regular_file.h"

namespace {

// The class library's SubString: positions from 1, a start before 1 counts as 1, and a count
// that is not positive gives an empty text.
std::string SubString(const std::string& s, long long index, long long count) {
    if (index < 1) index = 1;
    if (count <= 0 || index > static_cast<long long>(s.size())) return {};
    return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

long long Pos(const std::string& s, char c) {
    const size_t p = s.find(c);
    return p == std::string::npos ? 0 : static_cast<long long>(p) + 1;
}

}  // namespace

std::optional<SysChkEntry> ParseSysChkLine(const std::string& line) {
    if (line.empty() || line[0] == ';') return std::nullopt;
    const long long at = Pos(line, '@');
    const long long hash = Pos(line, '#');
    std::string name = SubString(line, at + 1, hash - 2);
    const size_t dot = name.rfind('.');
    const size_t keep = dot == std::string::npos ? 3 : dot + 1 + 3;
    if (name.size() > keep) name.resize(keep);
    return SysChkEntry{name, SubString(line, hash + 1, 8)};
}

std::optional<std::uint32_t> FileByteSum(const std::string& path,
                                         const std::function<bool()>& between) {
    // A folder, FIFO or device would open but not read as a file, or block.
    qelo::platform::RegularFile in = qelo::platform::RegularFile::Open(path, O_RDONLY);
    if (!in.ok()) return std::nullopt;
    std::uint32_t sum = 0;
    std::vector<char> buf(kByteSumChunk);
    for (;;) {
        const ssize_t n = in.Read(buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (n == 0) return sum;
        for (ssize_t i = 0; i < n; ++i)
            sum += static_cast<unsigned char>(buf[static_cast<size_t>(i)]);
        if (between && !between()) return std::nullopt;
    }
}

std::string ByteSumText(std::uint32_t sum) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", sum);
    return buf;
}
