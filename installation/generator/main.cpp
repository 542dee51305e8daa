// qelo_make_installation DIST: lays out the sample installation's data in DIST: setup.ini, the
// per-mode folders under bin/ with INI files, program templates and application notes,
// bin/Play.wav, the empty temp/ folder and, last, bin/SysChk.lst over the files of bin/ written
// here; beside bin/, the sample waves of a first project in Samples/.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "imagetools/builder/image_builder.h"
#include "installation/generator/generators.h"
#include "soundproject/catalogue/trigger_modes.h"

using namespace qelo::installation;

namespace {

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    const bool ok = qelo::support::WriteFileBytes(path.string(), bytes);
    if (!ok) std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
    return ok;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A path of the workbench's, below its program folder "", as a name below bin/.
std::string BinName(const std::string& path) {
    return path.substr(std::string("bin/").size());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s installation-folder\n", argv[0]);
        return 1;
    }
    const std::filesystem::path dist = argv[1];
    std::vector<std::pair<std::string, std::vector<uint8_t>>> binFiles;
    bool ok = Write(dist / "setup.ini", Bytes(SetupIni()));
    // The workbench writes a compile's files and the checker's log into temp/.
    std::error_code ec;
    std::filesystem::create_directories(dist / "temp", ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot be made: %s\n", (dist / "temp").c_str(),
                     ec.message().c_str());
        ok = false;
    }

    // The devices in the order of the digit that names their mode folders, the catalogue's order
    // among devices of one digit.
    std::vector<const Device*> devices;
    for (const Device& d : Catalogue()) devices.push_back(&d);
    std::stable_sort(devices.begin(), devices.end(),
                     [](const Device* a, const Device* b) { return a->digit() < b->digit(); });
    std::set<std::string> folders;
    for (const TriggerMode& mode : TriggerModes()) {
        const std::string code(1, mode.code);
        for (const Device* d : devices) {
            if (!(d->pack >> mode.bit & 1)) continue;
            // A folder serves every device of its digit; its INI file comes with the first.
            if (folders.insert(ModeFolder(d->section, code)).second)
                binFiles.push_back(
                    {BinName(ModeIniPath("", d->section, code)), Bytes(ModeIni(d->digit(), mode))});
            for (int item : {0, 1}) {
                const std::string digit = CompressionDigit(item);
                binFiles.push_back({BinName(ProgramTemplatePath("", d->section, digit, code)),
                                    ProgramTemplate(*d, digit[0], mode)});
            }
            binFiles.push_back({BinName(AppNotePdfPath("", d->section, code)), AppNote(*d, mode)});
        }
    }
    binFiles.push_back({"Play.wav", ChimeWave()});
    for (const auto& [name, bytes] : binFiles) ok = Write(dist / "bin" / name, bytes) && ok;
    ok = Write(dist / "bin" / "SysChk.lst", Bytes(SysChkList(binFiles))) && ok;
    for (const auto& [name, bytes] : SampleWaves())
        ok = Write(dist / "Samples" / name, bytes) && ok;
    return ok ? 0 : 1;
}
