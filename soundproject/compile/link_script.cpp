/*
 * Checks a project and writes the script that tells the image linker which files to join, the ROM
 * size, the parameter bytes and the check sum request. The device, format, mode and offset are
 * checked before the script is created, the ROM size after its first two lines. The parameter
 * bytes come from a table that starts as all 0xFF and has its first two entries set by section and
 * output stage.
 */
#include "soundproject/compile/link_script.h"

#include <cstdio>

#include "soundproject/catalogue/trigger_modes.h"
#include "soundproject/compile/dat_device_name.h"
#include "soundproject/compile/text_file.h"
#include "soundproject/project/memory_estimate.h"

namespace {

// The parameter bytes sit in the 32 bytes below the voice data.
constexpr std::uint32_t kParmBytes = 32;

// One row per output stage. The text must equal the item made by OutputStageItems character for
// character, or the row is not found.
struct OutputParms {
    const char* vout;
    int byte0, byte1;
};

constexpr OutputParms kSmallChipParms[] = {
    {"COUT[DAC]", 0xCC, 0xFF},
    {"VOUT[PWM] - Level 1", 0x4C, 0xFF},
    {"VOUT[PWM] - Level 2", 0x2C, 0xFF},
    {"VOUT[PWM] - Level 3", 0x6C, 0xFF},
};
constexpr OutputParms kZ6Parms[] = {
    {"COUT[DAC]", 0x0C, 0x4C},           {"VOUT[PWM] - Level 1", 0x08, 0xDE},
    {"VOUT[PWM] - Level 2", 0x08, 0x5E}, {"VOUT[PWM] - Level 3", 0x08, 0x5D},
    {"VOUT[PWM] - Level 4", 0x08, 0x3D}, {"VOUT[PWM] - Level 5", 0x08, 0x3C},
    {"VOUT[PWM] - Level 6", 0x08, 0x7C},
};

// N is deduced from the array, so the 4-row and 7-row tables share this code. A text without a row
// leaves the table as it was.
template <size_t N>
void SetOutputParms(const OutputParms (&rows)[N], const std::string& vout, SetParmTable& table) {
    for (const OutputParms& r : rows)
        if (vout == r.vout) {
            table[0] = r.byte0;
            table[1] = r.byte1;
        }
}

// Six digits are a minimum, not a limit: 0x5e0 prints as 0005e0, 0x1000a9c in full. The address is
// in lower case, the byte in upper case.
std::string SetParmLine(std::uint32_t address, int byte) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%%SetParm@=\"[%06x]=%02X\"", address, byte);
    return buf;
}

}  // namespace

SetParmTable FillSetParmTable(const std::string& section, const std::string& voutText) {
    SetParmTable table;
    table.fill(0xFF);
    // Sections outside these five keep 0xFF in all 32 bytes.
    if (section == "Y1" || section == "Y2" || section == "Y3" || section == "Z4")
        SetOutputParms(kSmallChipParms, voutText, table);
    else if (section == "Z6")
        SetOutputParms(kZ6Parms, voutText, table);
    return table;
}

int WriteLinkScript(const CompileProject& project, const std::string& programFolder,
                    const std::string& imagePath, const std::string& scriptPath) {
    const std::string& section = project.Section;
    if (section.empty()) return LnsNoDevice;
    const std::string digit = CompressionDigit(project.ComFmtIndex);
    if (digit.empty()) return LnsFormatError;
    if (project.ModeCode.empty()) return LnsNoTriggerMode;
    // No number counts as 0, and below 32 the parameter bytes would lie before ROM address 0.
    const std::uint32_t offset = OffsetValue(project.OffsetText).value_or(0);
    if (offset < kParmBytes) return LnsNoOffset;
    const SetParmTable parms = FillSetParmTable(section, project.VoutText);

    TextFile lns;
    // Created only after the checks above, so those failures leave a script already at this path
    // untouched.
    if (!lns.Create(scriptPath)) return LnsOpenError;
    lns.Line("%DupFile@=" + Quoted(programFolder + "temp/shadow.dat"));
    lns.Line("%OutFile@=" + Quoted(imagePath));
    // Tested before RomSizeText, which would print -1 as the plausible size FFFFFFFF. The script
    // then ends after two lines.
    if (project.RomSize == -1) return LnsNoRomSize;
    lns.Line("%RomSize@=\"" + RomSizeText(project.RomSize) + "\"");
    // Section "Y1", digit "2" and mode code "1" give "bin/1x1/Y121.pgm".
    lns.Line("%AddFile@=" +
             Quoted(ProgramTemplatePath(programFolder, section, digit, project.ModeCode)));
    lns.Line("%AddFile@=" + Quoted(programFolder + "temp/Script.pvx"));
    // The bytes end just below the offset: 600 hexadecimal fills 0x5E0 to 0x5FF. These 32 lines,
    // the five above and the check sum line make 38.
    for (std::uint32_t i = 0; i < kParmBytes; ++i)
        lns.Line(SetParmLine(offset - kParmBytes + i, parms[i]));
    lns.Line("%CheckSum@=\"Generate\"");
    return lns.Close() ? LnsOk : LnsWriteError;
}
