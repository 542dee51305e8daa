#include "platform/ini_file.h"

#include <fcntl.h>

#include <cstdio>
#include <memory>

#include "platform/ini_text.h"
#include "platform/regular_file.h"

namespace qelo::platform {
namespace {

// One line without its '\n'; false at the end of the file.
bool ReadLine(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return c == '\n' || !line.empty();
}

}  // namespace

std::optional<std::string> IniFile::Lookup(const std::string& section,
                                           const std::string& key) const {
    // A FIFO or device here would hang the reader: such a file counts as missing.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
        RegularFile::Open(path_, O_RDONLY).ReleaseToStdio("rb"), &std::fclose);
    if (!in) return std::nullopt;
    const std::string wantSection = TrimIni(section);
    const std::string wantKey = TrimIni(key);
    std::string line;
    bool inSection = false;
    for (bool first = true; ReadLine(in.get(), line); first = false) {
        const IniLine l = ParseIniLine(std::move(line), first);
        if (l.kind == IniLine::Section) {
            // Only the first section of a name is read, as the profile services do.
            if (inSection) return std::nullopt;
            inSection = SameIniName(l.name, wantSection);
        } else if (l.kind == IniLine::Key && inSection && SameIniName(l.name, wantKey)) {
            return l.value;
        }
    }
    return std::nullopt;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    auto v = Lookup(section, key);
    return v ? *v : fallback;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
    auto v = Lookup(section, key);
    if (!v) return fallback;
    auto n = ParseIniInteger(*v);
    return n ? *n : fallback;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

}  // namespace qelo::platform
