#include <algorithm>
#include <random>

#include "imagetools/builder/image_builder.h"
#include "installation/generator/generators.h"

namespace qelo::installation {
namespace {

// The chip program starts behind the System Information block, on a block boundary.
constexpr int kCodeStart = 0x40;
// Below the voice data: 32 parameter bytes, and a little free room above the code.
constexpr int kParameterBytes = 32;
constexpr int kFreeRoom = 64;

}  // namespace

std::vector<uint8_t> ProgramTemplate(const Device& device, char compressionDigit,
                                     const TriggerMode& mode) {
    const int offset = std::stoi(mode.offset, nullptr, 16);
    std::vector<uint8_t> rom(offset, 0xFF);
    const std::vector<uint8_t> info =
        device.series3k() ? support::MakeSysInfo(44, 100, 0xFF) : support::MakeSysInfo(16);
    std::copy(info.begin(), info.end(), rom.begin());

    // Stand-in program code, different for every template and the same in every build.
    const int codeEnd = (offset - kParameterBytes - kFreeRoom) / 8 * 8;
    std::seed_seq seed(device.section.begin(), device.section.end());
    std::mt19937 rng(seed);
    rng.discard(static_cast<unsigned>(compressionDigit) * 1000 + static_cast<unsigned>(mode.code));
    for (int a = kCodeStart; a < codeEnd; ++a) rom[a] = static_cast<uint8_t>(rng());

    support::ImageLayout layout;
    layout.headerText = device.chipTag + " " + mode.text + " program, " +
                        (compressionDigit == '2' ? "4-bit ADPCM" : "5-bit u-Law") + " decoder";
    // The text is stored as byte pairs and a pair holding a 0xFF filler byte is filler itself:
    // a blank, not the filler, completes an odd length so the last character stays.
    if (layout.headerText.size() % 2) layout.headerText += ' ';
    layout.rom = rom;
    layout.encStart = kCodeStart;
    layout.encEnd = codeEnd;
    return support::BuildImage(layout);
}

}  // namespace qelo::installation
