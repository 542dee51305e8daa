#include "pakvox/testsupport/workbench_script.h"

#include <cstdio>
#include <stdexcept>

namespace pakvox::testing {
namespace {

std::string Blanks(int n) {
    return std::string(n, ' ');
}
std::string RightAligned(const std::string& s, size_t width) {
    return s.size() >= width ? s : Blanks(static_cast<int>(width - s.size())) + s;
}
std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string Id(int number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "I%04d", number);
    return buf;
}

}  // namespace

ProjectSound WaveSound(int number, const std::string& type, uint32_t rate, const std::string& path,
                       uint32_t dataSize) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    return {Id(number), type, std::to_string(rate), name, path, dataSize};
}

ProjectSound MuteSound(int number, int milliseconds) {
    std::string t = std::to_string(milliseconds);
    return {Id(number), kMuteType, "--", "Mute: " + t + " mS", "*Mute" + t, 0};
}

std::string WorkbenchScript(const Project& p) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    const std::string rule = ";" + std::string(79, '-');

    line(".Define" + Blanks(8) + "FS" + Blanks(6) + "= 8000");
    line(rule);
    line(".Silence" + Blanks(7) + "DefSil" + Blanks(2) + "= ((100 * FS)/1000)");
    for (const ProjectSound& s : p.sounds) {
        if (s.type == kMuteType) {
            std::string n = s.fileName.substr(6, s.fileName.size() - 9);
            long ms = 1;
            try {
                ms = std::stol(n);
            } catch (const std::exception&) {
            }
            line(".Silence\t\t" + Blanks(5) + s.id + "\t\t= ((" + std::to_string(ms) +
                 " * FS)/1000)");
        }
        if (s.type == kPcmType)
            line(".PCM\t\t\t" + Blanks(5) + s.id + " \t\t= " + Quoted(s.filePath));
        if (s.type == p.ComFmtText()) {
            if (p.comFmtIndex == 0)
                line(".ADPCM\t\t" + Blanks(5) + s.id + "\t\t= " + Quoted(s.filePath));
            else
                line(".EQ01\t\t" + Blanks(9) + s.id + "\t\t= " + Quoted(s.filePath));
        }
    }
    line(rule);
    line(".Global" + Blanks(9) + "$Rck" + Blanks(8) + "= " +
         (p.section[0] == 'Y' ? "10000000" : "8000000"));
    line(".Global" + Blanks(8) + "$Offset = " + p.offsetText + "h");
    if (p.comFmtIndex == 1)
        line(".Global" + Blanks(8) + "$Encoder" + Blanks(4) + "= 5 " + Quoted("EQ01") + " 26");
    bool pwm = p.vout.find("VOUT") != std::string::npos;
    line(".Global" + Blanks(8) + "$RampEn = " + Quoted(pwm ? "No" : "Yes"));
    size_t sbtMax = 0;
    for (size_t g = p.groups.size(); g > 0 && sbtMax == 0; --g)
        if (!p.groups[g - 1].itemList.empty()) sbtMax = g;
    if (sbtMax == 0) throw std::invalid_argument("the workbench compiles no project without items");
    line(".Global" + Blanks(8) + "$SbtMax = " + std::to_string(sbtMax));
    line(rule);
    for (size_t g = 0; g < p.groups.size(); ++g) {
        const ProjectGroup& group = p.groups[g];
        std::string sec = ".Section[" + std::to_string(g + 1) + "]";
        line(sec + " $Edge" + Blanks(3) + "=\t" + Quoted(group.edge ? "Yes" : "No"));
        line(sec + " $Hold" + Blanks(3) + "=\t" + Quoted(group.hold ? "Yes" : "No"));
        line(sec + " $ReTrg" + Blanks(2) + "=\t" + Quoted(group.retrigger ? "Yes" : "No"));
        line("");
        for (size_t k = 0; k + 6 <= group.itemList.size(); k += 6) {
            std::string id = group.itemList.substr(k, 5);
            std::string rate = "(8000)";
            for (const ProjectSound& s : p.sounds)
                if (s.id == id && s.rate != "--") rate = "(" + s.rate + ")";
            line(sec + " $Groups = " + RightAligned(id, 8) + RightAligned(rate, 8) + " :" +
                 group.itemList.substr(k + 5, 1));
        }
        if (group.itemList.empty()) line(sec + " $Groups =" + Blanks(4) + "DefSil  (8000) :0");
        line(rule);
    }
    return out;
}

namespace {

// The sound list's Size of a row: n, n/8*4+4, or the u-Law size with its 9-byte rule.
uint32_t SoundListSize(const std::string& type, uint32_t n) {
    uint32_t d = n / 8;
    if (type == kPcmType) return n;
    if (type == kAdpcmType) return d * 4 + 4;
    if (type == kUlawType) {
        uint32_t c = d * 5 + 5;
        return c % 9 == 0 ? c : c + 9;
    }
    return 0;
}

}  // namespace

uint32_t MemoryEstimate(const Project& p) {
    uint32_t e = static_cast<uint32_t>(std::stoul(p.offsetText, nullptr, 16)) + 48;
    for (const ProjectSound& s : p.sounds) e += SoundListSize(s.type, s.dataSize);
    for (const ProjectGroup& g : p.groups)
        e += 4 + (g.itemList.empty() ? 8 : static_cast<uint32_t>(g.itemList.size() / 6) * 8);
    return e;
}

}  // namespace pakvox::testing
