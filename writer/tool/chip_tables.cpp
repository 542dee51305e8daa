/*
 * Turns the names and codes by which a chip can be given into its id, size and address limit. A
 * chip-name argument becomes a detection code in the force table, the detection table turns that
 * code into a plain part code, and the chip table is searched for that part code, unmasking its
 * rows as it goes. The three tables of a series must therefore agree on their codes. All of it is
 * constant data, and the functions keep no state between calls.
 */
#include "writer/tool/chip_tables.h"

#include <strings.h>

#include <cstring>
#include <iterator>

namespace qelo::writer {
namespace {

constexpr char PartCodeMask = 0x07;

// Part codes Q3K0010 ... Q3K0341, masked.
constexpr ChipTableRow Chips3K[] = {
    {"V4L7767", 0xF1, 0x7FFF, "   Qelo3k10   "},
    {"V4L7756", 0xF2, 0xFFFF, "   Qelo3k21   "},
    {"V4L7735", 0xF3, 0x1FFFF, "   Qelo3k42   "},
    {"V4L77?2", 0xF4, 0x3FFFF, "   Qelo3k85   "},
    {"V4L7607", 0xF5, 0x7FFFF, "   Qelo3k170  "},
    {"V4L7436", 0xF6, 0xFFFFF, "   Qelo3k341  "},
    {"", 0, 0, ""},
};

// Part codes QEL0010 ... QEL0341, masked.
constexpr ChipTableRow ChipsClassic[] = {
    {"VBK7767", 0x81, 0x7FFF, "   Qelo1004   "},
    {"VBK7756", 0x82, 0xFFFF, "   Qelo2104   "},
    {"VBK7735", 0x83, 0x1FFFF, "   Qelo4208   "},
    {"VBK77?2", 0x84, 0x3FFFF, "   Qelo8511   "},
    {"VBK7607", 0x85, 0x7FFFF, "   Qelo170??  "},
    {"VBK7436", 0x86, 0xFFFFF, "   Qelo34112  "},
    {"", 0, 0, ""},
};

constexpr ForceEntry Force3K[] = {
    {"Qelo3k10", 0xF9},  {"Qelo3k21", 0x09},  {"Qelo3k42", 0x19}, {"Qelo3k85", 0x29},
    {"Qelo3k170", 0x49}, {"Qelo3k341", 0x89}, {nullptr, DetectUnknown},
};

constexpr ForceEntry ForceClassic[] = {
    {"Qelo10", 0xFF},  {"Qelo21", 0x00},  {"Qelo42", 0x18}, {"Qelo85", 0x28},
    {"Qelo170", 0x4A}, {"Qelo341", 0x8C}, {nullptr, DetectUnknown},
};

constexpr DetectRow Detect3K[] = {
    {0xF9, "Q3K0010"}, {0x09, "Q3K0021"}, {0x19, "Q3K0042"},
    {0x29, "Q3K0085"}, {0x49, "Q3K0170"}, {0x89, "Q3K0341"},
};

// Both 0xFF and 0x00 belong to real chips here, so neither can stand for "no chip"; DetectUnknown
// can, because it has no row.
constexpr DetectRow DetectClassic[] = {
    {0xFF, "QEL0010"}, {0x00, "QEL0021"}, {0x18, "QEL0042"},
    {0x28, "QEL0085"}, {0x4A, "QEL0170"}, {0x8C, "QEL0341"},
};

}  // namespace

const ChipTables Tables3K = {Chips3K, Force3K, Detect3K, std::size(Detect3K), "Q3K0341"};
const ChipTables TablesClassic = {ChipsClassic, ForceClassic, DetectClassic,
                                  std::size(DetectClassic), "QEL0341"};

// XOR with the same mask undoes itself: a stored '7' (0x37) becomes '0' (0x30), and '0' becomes
// '7' again. A new table row must hold the masked form.
std::string MaskPartCode(const std::string& code) {
    std::string out = code;
    for (char& c : out) c = static_cast<char>(c ^ PartCodeMask);
    return out;
}

bool FindChip(const ChipTables& tables, ChipLookup& chip, const char* partCode,
              int32_t rangeStart, int32_t& rangeEnd) {
    for (const ChipTableRow* row = tables.chips; row->maskedPartCode[0] != '\0'; ++row) {
        if (strcasecmp(MaskPartCode(row->maskedPartCode).c_str(), partCode) != 0) continue;
        chip.chipId = row->chipId;
        chip.chipSize = row->lastAddress + 1;
        chip.selectedChipName = row->displayName;
        // Clipping comes before the range test. On a chip ending at 0x7FFF, a range of 0x8000 to
        // 0xFFFFF has its end cut to 0x7FFF and then fails, with the chip outputs already set.
        if (rangeEnd > row->lastAddress) rangeEnd = row->lastAddress;
        return rangeStart <= row->lastAddress && rangeStart <= rangeEnd;
    }
    return false;
}

uint8_t ForceLookup(const ChipTables& tables, const char* argument, bool& forced) {
    forced = false;
    const ForceEntry* entry = tables.force;
    for (; entry->name; ++entry) {
        // The argument only has to begin with the name; a shorter one cannot match.
        if (strncasecmp(argument, entry->name, std::strlen(entry->name)) == 0) {
            forced = true;
            break;
        }
    }
    // Without a match the loop stops on the nameless entry, so its DetectUnknown is what the
    // caller gets.
    return entry->detectCode;
}

const char* PartCodeOfDetectCode(const ChipTables& tables, uint8_t detectCode) {
    for (int i = 0; i < tables.detectRows; ++i)
        if (tables.detect[i].detectCode == detectCode) return tables.detect[i].partCode;
    return nullptr;
}

void ListChipTable(const ChipTables& tables, std::FILE* out) {
    for (const ChipTableRow* row = tables.chips; row->maskedPartCode[0] != '\0'; ++row)
        std::fprintf(out, "IC:%s id is 0x%02xh [0x00000:%05x].\n",
                     MaskPartCode(row->maskedPartCode).c_str(),
                     static_cast<unsigned>(row->chipId), static_cast<unsigned>(row->lastAddress));
}

// Empty text gives true and 0, and "1FH" gives 0x1F, while "0x1F" fails at the 'x'. On failure
// value keeps the digits read so far.
bool ParseHexNumber(uint32_t& value, const char* text) {
    value = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return (c == 'H' || c == 'h') && p[1] == '\0';
        // Each digit shifts the earlier ones up by four bits, so beyond eight digits the leading
        // ones drop out: "123456789" leaves 0x23456789.
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

}  // namespace qelo::writer
