/*
 * Turns a device's catalogue values into the items of its output-stage and trigger-mode lists, and
 * a chosen mode into the names of its files. One table serves both directions: a set bit picks a
 * row's text, and that text later finds the row's code. The code then goes into the path builders,
 * which share the folder name made by ModeFolder.
 */
#include "soundproject/catalogue/trigger_modes.h"

#include <algorithm>

namespace {

// The code is not the bit's position plus one: "Address Trigger" is bit 4 with code 8, and "CPU
// Serial Command" is bit 5 with code 5.
struct TriggerMode {
    const char* text;
    const char* code;
};

// In the order of the bits of a device's Pack value.
constexpr TriggerMode kTriggerModes[] = {
    {"Key Single", "1"},
    {"Key Sequential", "2"},
    {"CPU Serial Pluse Count", "3"},
    {"CPU Serial Pluse Width", "4"},
    {"Address Trigger", "8"},
    {"CPU Serial Command", "5"},
};

// Chips offer a handful of PWM levels; a larger count in setup.ini is a slip that would
// otherwise fill memory with list items.
constexpr int kMaxOutputLevels = 99;

}  // namespace

std::vector<std::string> OutputStageItems(int vout, int cout) {
    std::vector<std::string> items;
    // A count of 0 or less adds no level, and 200 stops at Level 99.
    for (int i = 1; i <= std::min(vout, kMaxOutputLevels); ++i)
        items.push_back("VOUT[PWM] - Level " + std::to_string(i));
    if (cout != 0) items.push_back("COUT[DAC]");
    return items;
}

std::vector<std::string> TriggerModeItems(int pack) {
    std::vector<std::string> items;
    // The bound equals the number of rows in kTriggerModes; a larger one would index past the
    // table. A pack of 0x11 gives "Key Single" and "Address Trigger".
    for (int bit = 0; bit < 6; ++bit) {
        if (pack & (1 << bit)) items.push_back(kTriggerModes[bit].text);
    }
    return items;
}

std::string TriggerModeCodeOf(const std::string& modeText) {
    for (const auto& m : kTriggerModes) {
        if (modeText == m.text) return m.code;
    }
    return {};
}

std::string ModeFolder(const std::string& section, const std::string& code) {
    // Drops the section's first character, so "Y1" with code "1" gives "1x1". The test for empty
    // is needed because substr(1) on an empty string throws.
    return section.substr(section.empty() ? 0 : 1) + "x" + code;
}

std::string ModeIniPath(const std::string& folder, const std::string& section,
                        const std::string& code) {
    const std::string mode = ModeFolder(section, code);
    return folder + "bin/" + mode + "/" + mode + ".ini";
}

std::string AppNotePdfName(const std::string& section, const std::string& code) {
    // Keeps the whole section, unlike the folder: "Y1x1.pdf" lies in "1x1".
    return section + "x" + code + ".pdf";
}

std::string AppNotePdfPath(const std::string& folder, const std::string& section,
                           const std::string& code) {
    return folder + "bin/" + ModeFolder(section, code) + "/" + AppNotePdfName(section, code);
}

std::string CompressionDigit(int itemIndex) {
    // The empty result is what makes WriteLinkScript stop with LnsFormatError.
    return itemIndex == 0 ? "2" : itemIndex == 1 ? "7" : "";
}

std::string TemplateName(const std::string& section, const std::string& digit,
                         const std::string& code) {
    return section + digit + code;
}

std::string ProgramTemplatePath(const std::string& folder, const std::string& section,
                                const std::string& digit, const std::string& code) {
    return folder + "bin/" + ModeFolder(section, code) + "/" + TemplateName(section, digit, code) +
           ".pgm";
}
