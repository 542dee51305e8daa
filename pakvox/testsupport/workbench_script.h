// A project as the workbench holds it in its grids, the record of it that the workbench's compile
// writes its voice script from, and the workbench's own memory estimate of it, so that pakvox is
// tested on its real input and held against the real estimate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soundproject/compile/compile_project.h"
#include "soundproject/project/sound_sizes.h"  // the sound list's types

namespace qelo::support {

struct ProjectSound {
    std::string id;         // "I0001"
    std::string type;       // one of the sound list's four types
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
    std::string modeText = "Key Single";
    std::string modeCode = "1";
    std::vector<ProjectSound> sounds;
    std::vector<ProjectGroup> groups;

    std::string ComFmtText() const { return comFmtIndex == 0 ? kAdpcmType : kUlawType; }
};

ProjectSound WaveSound(int number, const std::string& type, uint32_t rate, const std::string& path,
                       uint32_t dataSize);
ProjectSound MuteSound(int number, int milliseconds);

// The project as the compile reads it from the grids.
CompileProject ToCompileProject(const Project& project);

// Writes "Script.txt" and "Table.txt" into folder with the workbench's own writer; throws when
// it fails (a project needs a group with items).
void WriteWorkbenchScript(const Project& project, const std::string& folder);

// The workbench's memory estimate E in bytes, computed by its own functions from the grid cells
// that the project fills.
uint32_t MemoryEstimate(const Project& project);

}  // namespace qelo::support
