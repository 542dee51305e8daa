// Writes the seeds of image_fuzz into the folder given: small images of each kind the tools meet,
// each behind the 4-byte ROM size that the target reads first.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "imagetools/builder/image_builder.h"

namespace {

using qelo::support::BuildImage;
using qelo::support::ImageLayout;
using qelo::support::MakeSysInfo;

// sysInfo must not be longer than size, since it is copied over the start of the ROM without a
// check.
std::vector<uint8_t> Rom(size_t size, const std::vector<uint8_t>& sysInfo) {
    std::vector<uint8_t> rom(size);
    // The bytes run 5, 18, 31 and wrap at 256 (index 20 gives 9), so neighbours differ and a
    // shifted read shows.
    for (size_t i = 0; i < size; ++i) rom[i] = static_cast<uint8_t>(i * 13 + 5);
    std::copy(sysInfo.begin(), sysInfo.end(), rom.begin());
    return rom;
}

// Puts the ROM size in front, lowest byte first: 0x200 becomes 00 02 00 00. The target copies
// these four bytes straight into an integer and treats the rest as the image file.
std::vector<uint8_t> Seed(uint32_t romSize, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> seed(4 + image.size());
    for (int i = 0; i < 4; ++i) seed[i] = static_cast<uint8_t>(romSize >> (8 * i));
    std::copy(image.begin(), image.end(), seed.begin() + 4);
    return seed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s folder\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];
    struct Named {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> shortInfo = Rom(96, MakeSysInfo(16));
    std::vector<uint8_t> badMagic = BuildImage({"Qelo10", 0, Rom(64, MakeSysInfo(16)), 0, 0});
    // Changes the first byte of the magic, so that ReadImageHeader refuses the image at its
    // comparison.
    badMagic[0] ^= 0xFF;
    std::vector<uint8_t> oddRange = BuildImage({"Qelo21", 0, Rom(128, MakeSysInfo(44)), 8, 16});
    // The ROM size may exceed the ROM that the image holds: "plain" asks for 256 addresses over
    // 200 bytes and "beyond-end" for 4096 over 40, which takes the check sums past the end of the
    // data.
    const std::vector<Named> seeds = {
        {"plain", Seed(0x100, BuildImage({"Qelo3k10", 0, Rom(200, MakeSysInfo(44)), 0, 0}))},
        {"enciphered", Seed(0x200, BuildImage({"Qelo3k21", 64, Rom(300, MakeSysInfo(44)), 48, 112}))},
        {"frequency", Seed(0x100, BuildImage({"Qelo85", 0, Rom(160, MakeSysInfo(44, 123, 5)), 0, 0}))},
        {"short-info", Seed(0x80, BuildImage({"Qelo42", 0, shortInfo, 16, 32}))},
        {"filler-text", Seed(0x40, BuildImage({"", 96, Rom(64, MakeSysInfo(16)), 0, 0}))},
        {"beyond-end", Seed(0x1000, BuildImage({"Qelo170", 0, Rom(40, MakeSysInfo(16)), 0, 0}))},
        {"bad-magic", Seed(0x40, badMagic)},
        {"header-only", Seed(0x10, std::vector<uint8_t>(badMagic.begin(), badMagic.begin() + 32))},
        {"range-beyond-end", Seed(0x100, std::vector<uint8_t>(oddRange.begin(), oddRange.end() - 100))},
    };
    for (const Named& s : seeds) {
        // The first seed that cannot be written ends the run with 1; those already written stay in
        // the folder.
        if (!qelo::support::WriteFileBytes(dir + "/" + s.name, s.bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), s.name);
            return 1;
        }
    }
    return 0;
}
