#include "soundproject/catalogue/system_files.h"

#include <sys/stat.h>
#include <cstdio>
#include <fstream>
#include <vector>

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

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::uint32_t> FileByteSum(const std::string& path,
                                         const std::function<bool()>& between) {
    if (!IsRegularFile(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::uint32_t sum = 0;
    std::vector<char> buf(kByteSumPiece);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i)
            sum += static_cast<unsigned char>(buf[static_cast<size_t>(i)]);
        if (n > 0 && between && !between()) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return sum;
}

std::string ByteSumText(std::uint32_t sum) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", sum);
    return buf;
}
