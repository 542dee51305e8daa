/*
 * Replays three steps of the workbench for tests: choosing parameter bytes, writing the link
 * script that carries them, and finding the model name in a finished image. The parameter bytes
 * feed the script builder, which places them directly below the given offset. The functions share
 * no state and touch no files.
 */
#include "pakvox/testsupport/workbench_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "gui/workbench/device_catalogue.h"

namespace pakvox::testing {

// parms must hold at least 32 bytes and offset must be 32 or more. The lines are 5 before the
// loop, 32 in it and the check-sum line, 38 in all.
std::string WorkbenchLinkScript(const std::string& shadow, const std::string& image,
                                uint32_t romSize, const std::string& pgm, const std::string& pvx,
                                uint32_t offset, const std::vector<uint8_t>& parms) {
    char buf[64];
    std::string s = "%DupFile@=\"" + shadow + "\"\r\n%OutFile@=\"" + image + "\"\r\n";
    std::snprintf(buf, sizeof buf, "%%RomSize@=\"%06X\"\r\n", romSize);
    s += buf;
    s += "%AddFile@=\"" + pgm + "\"\r\n%AddFile@=\"" + pvx + "\"\r\n";
    for (int i = 0; i < 32; ++i) {
        // With offset 0x600 the addresses run from 0005e0 to 0005ff. Addresses are in lower-case
        // hex, values in upper case.
        std::snprintf(buf, sizeof buf, "%%SetParm@=\"[%06x]=%02X\"\r\n", offset - 32 + i, parms[i]);
        s += buf;
    }
    return s + "%CheckSum@=\"Generate\"\r\n";
}

std::vector<uint8_t> WorkbenchParameterBytes(const std::string& section, const std::string& vout) {
    struct Row {
        bool z6;
        const char* vout;
        uint8_t b0, b1;
    };
    static const Row kRows[] = {
        {false, "COUT[DAC]", 0xCC, 0xFF},
        {false, "VOUT[PWM] - Level 1", 0x4C, 0xFF},
        {false, "VOUT[PWM] - Level 2", 0x2C, 0xFF},
        {false, "VOUT[PWM] - Level 3", 0x6C, 0xFF},
        {true, "COUT[DAC]", 0x0C, 0x4C},
        {true, "VOUT[PWM] - Level 1", 0x08, 0xDE},
        {true, "VOUT[PWM] - Level 2", 0x08, 0x5E},
        {true, "VOUT[PWM] - Level 3", 0x08, 0x5D},
        {true, "VOUT[PWM] - Level 4", 0x08, 0x3D},
        {true, "VOUT[PWM] - Level 5", 0x08, 0x3C},
        {true, "VOUT[PWM] - Level 6", 0x08, 0x7C},
    };
    // Bytes that no row sets stay 0xFF. "Y1" with "VOUT[PWM] - Level 2" starts 2C FF, while "Z6"
    // with the same text starts 08 5E; "Y1" with Level 4 matches no row and stays all 0xFF.
    std::vector<uint8_t> parms(32, 0xFF);
    const bool z6 = section == "Z6";
    const bool threeKOrZ4 =
        section == "Y1" || section == "Y2" || section == "Y3" || section == "Z4";
    if (!z6 && !threeKOrZ4) return parms;
    for (const Row& r : kRows)
        if (r.z6 == z6 && vout == r.vout) {
            parms[0] = r.b0;
            parms[1] = r.b1;
        }
    return parms;
}

std::string WorkbenchModelName(const std::vector<uint8_t>& image) {
    // Up to 512 bytes from offset 32, ending at the first zero byte.
    if (image.size() < 32) return "";
    std::string text(image.begin() + 32, image.begin() + std::min<size_t>(image.size(), 544));
    text = text.substr(0, text.find('\0'));
    // Only the first "Qelo" is tried; a later one in the text is not looked at.
    const size_t at = text.find("Qelo");
    if (at == std::string::npos) return "";
    // The header text writes the fixed model names with a lower-case k ("Qelo3k10").
    for (int i = 0; i < kDeviceSections; ++i) {
        const std::string name = DeviceNameOfSection(DeviceSectionName(i));
        std::string tag = name;
        std::replace(tag.begin(), tag.end(), 'K', 'k');
        // An empty name must be skipped, since an empty tag would match any text. The tag is
        // compared as a prefix, so the earlier section wins if two tags fit. The catalogue's
        // spelling is returned, not the header's.
        if (!name.empty() && text.compare(at, tag.size(), tag) == 0) return name;
    }
    return "";
}

}  // namespace pakvox::testing
