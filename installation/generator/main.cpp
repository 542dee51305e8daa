// qelo_make_installation DIST: lays out the sample installation's data in DIST: setup.ini, the
// per-mode folders under bin/ with INI files, program templates and application notes,
// bin/Play.wav and, last, bin/SysChk.lst over the files of bin/ written here.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "installation/generator/generators.h"

using namespace qelo::installation;

namespace {

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
    return static_cast<bool>(out);
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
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

    for (const TriggerMode& mode : TriggerModes()) {
        for (char digit = '0'; digit <= '9'; ++digit) {
            bool offered = false;
            for (const Device& d : Catalogue())
                offered |= d.digit() == digit && (d.pack >> mode.bit & 1);
            if (!offered) continue;
            const std::string folder = ModeFolder(digit, mode.code);
            binFiles.push_back({folder + "/" + folder + ".ini", Bytes(ModeIni(digit, mode))});
            for (const Device& d : Catalogue()) {
                if (d.digit() != digit || !(d.pack >> mode.bit & 1)) continue;
                for (char comp : {'2', '7'})
                    binFiles.push_back({folder + "/" + d.section + comp + mode.code + ".pgm",
                                        ProgramTemplate(d, comp, mode)});
                binFiles.push_back(
                    {folder + "/" + d.section + "x" + mode.code + ".pdf", AppNote(d, mode)});
            }
        }
    }
    binFiles.push_back({"Play.wav", ChimeWave()});
    for (const auto& [name, bytes] : binFiles) ok = Write(dist / "bin" / name, bytes) && ok;
    ok = Write(dist / "bin" / "SysChk.lst", Bytes(SysChkList(binFiles))) && ok;
    return ok ? 0 : 1;
}
