// Output stages and trigger modes that a device offers, and the names of the per-mode files.
#pragma once

#include <string>
#include <vector>

// "VOUT[PWM] - Level 1" to "... Level v" (v held to 99), then "COUT[DAC]" when the DAC is
// offered.
std::vector<std::string> OutputStageItems(int vout, int cout);
// The mode texts of the set bits 0 to 5 of pack, in bit order.
std::vector<std::string> TriggerModeItems(int pack);
// The one-character code of a mode text; empty for any other text.
std::string TriggerModeCodeOf(const std::string& modeText);

// With S the device's section ("Y1"), t the mode code and d the compression digit; every path is
// below the program's folder (with its trailing '/').
std::string ModeFolder(const std::string& section, const std::string& code);
std::string ModeIniPath(const std::string& folder, const std::string& section,
                        const std::string& code);
// "S" + "x" + t + ".pdf": the application note's file name.
std::string AppNotePdfName(const std::string& section, const std::string& code);
std::string AppNotePdfPath(const std::string& folder, const std::string& section,
                           const std::string& code);
// "2" for the item 0 ("4-bit ADPCM") of the compression list, "7" for item 1; else empty.
std::string CompressionDigit(int itemIndex);
std::string TemplateName(const std::string& section, const std::string& digit,
                         const std::string& code);
std::string ProgramTemplatePath(const std::string& folder, const std::string& section,
                                const std::string& digit, const std::string& code);
