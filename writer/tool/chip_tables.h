// The chips each writer tool knows: its chip table (the id the writer selects a chip by, the
// chip's last ROM address and the name shown in messages), its force table (chip-name argument
// to detection code) and the one lookup of a table row, which also clips an address range to
// the chip.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qelo::writer {

inline constexpr int PartCodeLength = 7;
inline constexpr int DisplayNameLength = 14;

struct ChipTableRow {
    // Kept masked (MaskPartCode) so that the codes do not stand in the program as plain text;
    // empty in the row that ends the table.
    char maskedPartCode[PartCodeLength + 1];
    int32_t chipId;
    int32_t lastAddress;
    char displayName[DisplayNameLength + 1];
};

struct ForceEntry {
    const char* name;  // nullptr ends the list
    uint8_t detectCode;
};

struct DetectRow {
    uint8_t detectCode;
    const char* partCode;
};

// The chip of no row: detection failed or the chip-name argument named no chip.
inline constexpr uint8_t DetectUnknown = 0x5A;

// One tool's tables.
struct ChipTables {
    const ChipTableRow* chips;   // ends with the row of the empty part code
    const ForceEntry* force;     // ends with the entry of no name, which holds DetectUnknown
    const DetectRow* detect;     // one per chip row, in row order
    int detectRows;
    const char* defaultPartCode;  // the largest model: the first clip and the detection's id
};

extern const ChipTables Tables3K;
extern const ChipTables TablesClassic;

// Masks and unmasks a part code: the same operation both ways.
std::string MaskPartCode(const std::string& code);

struct ChipLookup {
    int32_t chipId = 0;
    int32_t chipSize = 0;
    std::string selectedChipName;  // empty until the first successful match
};

// Finds the row of partCode (without regard to case). A matching row sets the chip outputs and
// clips rangeEnd to the chip's last address, whatever the result; true when the range start
// lies inside the chip and not beyond the clipped end. No row: false, nothing touched.
bool FindChip(const ChipTables& tables, ChipLookup& chip, const char* partCode,
              int32_t rangeStart, int32_t& rangeEnd);

// The detection code a chip-name argument forces: the first force entry whose name the
// argument begins with (without regard to case). forced tells whether a name matched.
uint8_t ForceLookup(const ChipTables& tables, const char* argument, bool& forced);

// The part code of a detection code's row, or nullptr for a code without a row.
const char* PartCodeOfDetectCode(const ChipTables& tables, uint8_t detectCode);

// One line per row: part code, chip id and last address.
void ListChipTable(const ChipTables& tables, std::FILE* out);

// Hexadecimal digits into value; one closing "H" or "h" may end the text. False on any other
// character.
bool ParseHexNumber(uint32_t& value, const char* text);

}  // namespace qelo::writer
