// Writes a small sample for trying the linker and the checker by hand: a chip program template
// with an enciphered range, some voice data and a link script like the workbench writes.
#include <cstdio>
#include <string>

#include "imagetools/builder/image_builder.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using namespace qelo::support;
    const std::string dir = argv[1];
    std::vector<uint8_t> rom(0x600, 0x00);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 29 + 7);
    const auto info = MakeSysInfo(44, 100);
    std::copy(info.begin(), info.end(), rom.begin());
    std::fill(rom.end() - 32, rom.end(), 0xFF);  // parameter bytes below the voice data
    std::vector<uint8_t> voice(0x2000);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = static_cast<uint8_t>(0x80 + 60 * ((i / 16) % 2 ? 1 : -1));
    auto line = [&](const std::string& command, const std::string& file) {
        return "%" + command + "=\"" + dir + "/" + file + "\"\r\n";
    };
    const std::string script = "; sample link script\r\n" + line("OutFile@", "sample.dat") +
                               line("DupFile@", "shadow.dat") + "%RomSize@=\"008000\"\r\n" +
                               line("AddFile@", "sample.pgm") + line("AddFile@", "sample.pvx") +
                               "%SetParm@=\"[5E0]=01\"\r\n%CheckSum@=\"Generate\"\r\n";
    const bool ok = WriteFileBytes(dir + "/sample.pgm",
                                   BuildImage({"Qelo3k10 sample template", 0, rom, 0x40, 0x400})) &&
                    WriteFileBytes(dir + "/sample.pvx", voice) &&
                    WriteFileBytes(dir + "/sample.lns", {script.begin(), script.end()});
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the sample files\n", dir.c_str());
        return 1;
    }
    return 0;
}
