// A project as the workbench holds it in its grids, and the voice script and memory estimate that
// the workbench makes of it, line for line, so that pakvox is tested on its real input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pakvox::testing {

inline constexpr const char* kPcmType = "8-bit PCM";
inline constexpr const char* kAdpcmType = "4-bit ADPCM";
inline constexpr const char* kUlawType = "5-bit u-Law";
inline constexpr const char* kMuteType = "Mute";

struct ProjectSound {
    std::string id;         // "I0001"
    std::string type;       // one of the four types above
    std::string rate;       // "8000", or "--" for a mute
    std::string fileName;   // "Mute: 250 mS" for a mute
    std::string filePath;   // wave path, or "*Mute250"
    uint32_t dataSize = 0;  // the wave file's data size in bytes (0 for a mute)
};

struct ProjectGroup {
    bool edge = false, hold = false, retrigger = false;
    std::string itemList;  // 6-character items: id + busy flag
};

struct Project {
    std::string section = "Y1";
    int comFmtIndex = 0;  // 0 "4-bit ADPCM", 1 "5-bit u-Law"
    std::string vout = "COUT[DAC]";
    std::string offsetText = "600";
    std::vector<ProjectSound> sounds;
    std::vector<ProjectGroup> groups;

    std::string ComFmtText() const { return comFmtIndex == 0 ? kAdpcmType : kUlawType; }
};

ProjectSound WaveSound(int number, const std::string& type, uint32_t rate, const std::string& path,
                       uint32_t dataSize);
ProjectSound MuteSound(int number, int milliseconds);

// "temp/Script.txt" as the workbench writes it, CR LF line ends. Needs a group with items.
std::string WorkbenchScript(const Project& project);

// The workbench's memory estimate E in bytes.
uint32_t MemoryEstimate(const Project& project);

}  // namespace pakvox::testing
