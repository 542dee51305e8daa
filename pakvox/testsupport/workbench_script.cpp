/*
 * Builds test projects and hands them to the workbench's own script writer and memory estimate.
 * Sounds come from WaveSound and MuteSound, and ToCompileProject turns the typed project into the
 * text cells that the writer takes. The estimate bypasses that record and makes its own cells from
 * the project.
 */
#include "pakvox/testsupport/workbench_script.h"

#include <cstdio>
#include <stdexcept>

#include "soundproject/compile/voice_script_writer.h"
#include "soundproject/project/memory_estimate.h"

namespace qelo::support {
namespace {

std::string Id(int number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "I%04d", number);
    return buf;
}

}  // namespace

// A path without a slash is its own name: find_last_of gives npos, and npos + 1 wraps to 0.
ProjectSound WaveSound(int number, const std::string& type, uint32_t rate, const std::string& path,
                       uint32_t dataSize) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    return {Id(number), type, std::to_string(rate), name, path, dataSize};
}

// For 250 ms the name is "Mute: 250 mS" and the path "*Mute250"; there is no wave file, so the
// size is 0.
ProjectSound MuteSound(int number, int milliseconds) {
    std::string t = std::to_string(milliseconds);
    return {Id(number), kMuteType, "--", "Mute: " + t + " mS", "*Mute" + t, 0};
}

CompileProject ToCompileProject(const Project& p) {
    CompileProject c;
    // The cells are filled by position, and their order differs from ProjectSound's: a swapped
    // pair of strings would still compile.
    for (const ProjectSound& s : p.sounds)
        c.Sounds.push_back(
            {s.fileName, s.rate, std::to_string(s.dataSize), s.type, s.filePath, s.id});
    // The grid's blank row below the sounds.
    c.Sounds.push_back({});
    for (const ProjectGroup& g : p.groups)
        c.Groups.push_back({g.edge ? "Edge" : "Level", g.hold ? "Holdable" : "UnHoldable",
                            g.retrigger ? "Retrigger" : "Non-Retrigger", g.itemList});
    c.ComFmtIndex = p.comFmtIndex;
    c.ComFmtText = p.ComFmtText();
    c.VoutText = p.vout;
    c.ModeText = p.modeText;
    c.Section = p.section;
    c.ModeCode = p.modeCode;
    c.OffsetText = p.offsetText;
    return c;
}

// Existing results in folder are the writer's concern; a result other than ScriptOk becomes an
// exception that carries its number.
void WriteWorkbenchScript(const Project& project, const std::string& folder) {
    const int result = WriteScriptAndTable(ToCompileProject(project), folder + "/Script.txt",
                                           folder + "/Table.txt");
    if (result != ScriptOk)
        throw std::runtime_error("the workbench's script writer gave " + std::to_string(result));
}

uint32_t MemoryEstimate(const Project& p) {
    // A row's Size cell holds its encoded size, a group's ItemList cell its items.
    std::vector<std::string> sizes, items;
    for (const ProjectSound& s : p.sounds)
        sizes.push_back(std::to_string(EncodedSize(s.type, s.dataSize)));
    for (const ProjectGroup& g : p.groups) items.push_back(g.itemList);
    // The leading :: is needed: inside this namespace the plain name finds this function, which
    // hides the global one.
    return static_cast<uint32_t>(::MemoryEstimate(ModeOffset(p.offsetText), sizes, items));
}

}  // namespace qelo::support
