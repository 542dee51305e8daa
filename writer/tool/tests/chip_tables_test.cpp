// The two tools' chip tables and the lookups over them.
#include <gtest/gtest.h>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "writer/testsupport/sim_fixture.h"
#include "writer/tool/chip_tables.h"
#include "writersim/device/chip_models.h"

namespace qelo::writer {
namespace {

// One expected chip, written out here so that the tables are checked against values of their own.
// lastAddress is inclusive: the expected size is one more, 0x7FFF giving 0x8000.
struct Row {
    uint8_t detectCode;
    const char* forceName;
    int32_t chipId;
    int32_t lastAddress;
    const char* displayName;
};

const std::vector<Row> Rows3K = {
    {0xF9, "Qelo3k10", 0xF1, 0x7FFF, "   Qelo3k10   "},
    {0x09, "Qelo3k21", 0xF2, 0xFFFF, "   Qelo3k21   "},
    {0x19, "Qelo3k42", 0xF3, 0x1FFFF, "   Qelo3k42   "},
    {0x29, "Qelo3k85", 0xF4, 0x3FFFF, "   Qelo3k85   "},
    {0x49, "Qelo3k170", 0xF5, 0x7FFFF, "   Qelo3k170  "},
    {0x89, "Qelo3k341", 0xF6, 0xFFFFF, "   Qelo3k341  "},
};
// Here the force name is not the display name: "Qelo10" selects the chip shown as "Qelo1004".
// Display names are padded with blanks to 14 characters, which ExpectTables checks as well.
const std::vector<Row> RowsClassic = {
    {0xFF, "Qelo10", 0x81, 0x7FFF, "   Qelo1004   "},
    {0x00, "Qelo21", 0x82, 0xFFFF, "   Qelo2104   "},
    {0x18, "Qelo42", 0x83, 0x1FFFF, "   Qelo4208   "},
    {0x28, "Qelo85", 0x84, 0x3FFFF, "   Qelo8511   "},
    {0x4A, "Qelo170", 0x85, 0x7FFFF, "   Qelo170??  "},
    {0x8C, "Qelo341", 0x86, 0xFFFFF, "   Qelo34112  "},
};

// Every row is reached by its force name and by its detection code, and gives the chip the
// writer device knows under that name.
void ExpectTables(const ChipTables& tables, const std::vector<Row>& rows, const char* defaultName) {
    std::vector<std::string> codes;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.forceName);
        bool forced = false;
        EXPECT_EQ(ForceLookup(tables, row.forceName, forced), row.detectCode);
        EXPECT_TRUE(forced);
        const char* partCode = PartCodeOfDetectCode(tables, row.detectCode);
        // An assertion that stops the function, since the strlen below would read through a null
        // pointer.
        ASSERT_NE(partCode, nullptr);
        EXPECT_EQ(std::strlen(partCode), 7u);
        codes.push_back(partCode);

        ChipLookup chip;
        // The highest last address of the rows, so FindChip has to clip it for the smaller chips:
        // the first row of either series brings it down to 0x7FFF, while the last row leaves it as
        // it is.
        int32_t end = 0xFFFFF;
        EXPECT_TRUE(FindChip(tables, chip, partCode, 0, end));
        EXPECT_EQ(chip.chipId, row.chipId);
        EXPECT_EQ(chip.chipSize, row.lastAddress + 1);
        EXPECT_EQ(end, row.lastAddress);
        EXPECT_EQ(chip.selectedChipName, row.displayName);
        EXPECT_EQ(chip.selectedChipName.size(), 14u);
        // The simulator keeps its own list of chips. A change to a chip's id, detection code or
        // size has to be made in both places, or this part fails.
        const writersim::ChipModel* model = writersim::FindChipModelByName(row.forceName);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->chipId, row.chipId);
        EXPECT_EQ(model->detectCode, row.detectCode);
        EXPECT_EQ(model->lastAddress, row.lastAddress);
    }
    // Part codes are distinct without regard to case.
    for (size_t i = 0; i < codes.size(); ++i)
        for (size_t j = i + 1; j < codes.size(); ++j)
            EXPECT_NE(strcasecmp(codes[i].c_str(), codes[j].c_str()), 0);

    // The default part code must itself lead to a row; both callers expect the largest chip of
    // their series.
    ChipLookup chip;
    int32_t end = 0xFFFFF;
    ASSERT_TRUE(FindChip(tables, chip, tables.defaultPartCode, 0, end));
    EXPECT_EQ(chip.selectedChipName, defaultName);
}

TEST(ChipTablesTest, RowsOfBothSeries) {
    ExpectTables(Tables3K, Rows3K, "   Qelo3k341  ");
    ExpectTables(TablesClassic, RowsClassic, "   Qelo34112  ");
}

// A name matches when the argument begins with it, in upper or lower case; what follows the name
// is ignored. An argument shorter than the name does not match.
TEST(ChipTablesTest, ForceLookupComparesTheLengthOfEachName) {
    struct Case {
        const ChipTables& tables;
        const char* argument;
        uint8_t code;
        bool forced;
    };
    const Case cases[] = {
        {Tables3K, "Qelo3k10", 0xF9, true},
        {Tables3K, "QELO3K10", 0xF9, true},
        {Tables3K, "qelo3k10", 0xF9, true},
        {Tables3K, "Qelo3k10 rev B", 0xF9, true},     // only has to begin with the name
        {Tables3K, "Qelo3k1", DetectUnknown, false},  // shorter than every name
        {Tables3K, "Qelo3k170", 0x49, true},          // "Qelo3k17" is not "Qelo3k10"
        {Tables3K, "Qelo3K341", 0x89, true},
        {Tables3K, "Qelo10", DetectUnknown, false},  // the other series
        {Tables3K, "", DetectUnknown, false},
        {TablesClassic, "Qelo1004", 0xFF, true},  // the display form, through "Qelo10"
        {TablesClassic, "qelo21", 0x00, true},
        {TablesClassic, "Qelo170??", 0x4A, true},
        {TablesClassic, "Qelo3k10", DetectUnknown, false},
        {TablesClassic, "Qelo", DetectUnknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Starts as the opposite of the expected result, so ForceLookup has to set the flag on a
        // miss as well as on a match.
        bool forced = !c.forced;
        EXPECT_EQ(ForceLookup(c.tables, c.argument, forced), c.code);
        EXPECT_EQ(forced, c.forced);
    }
    // The code that ForceLookup gives for a miss has no part code, so the result has to be checked
    // for null before it is used as a string.
    EXPECT_EQ(PartCodeOfDetectCode(Tables3K, DetectUnknown), nullptr);
    EXPECT_EQ(PartCodeOfDetectCode(Tables3K, 0xFF), nullptr);  // a code of the other series
}

// False has two meanings that the outputs tell apart. When the part code has a row but the range
// is empty, chip is filled in all the same; when there is no row, chip and end stay as they were.
TEST(ChipTablesTest, FindChipClipsAndKeepsItsOutputsOnFalse) {
    const char* partCode = PartCodeOfDetectCode(Tables3K, 0xF9);  // Qelo3k10
    ChipLookup chip;
    int32_t end = 0x13;
    EXPECT_TRUE(FindChip(Tables3K, chip, partCode, 0, end));
    EXPECT_EQ(end, 0x13);  // an end inside the chip stays

    chip = ChipLookup{};
    // An end before the start 0 makes the range empty, though the chip itself is found.
    end = -1;
    EXPECT_FALSE(FindChip(Tables3K, chip, partCode, 0, end));
    EXPECT_EQ(chip.chipId, 0xF1);
    EXPECT_EQ(chip.chipSize, 0x8000);
    EXPECT_EQ(chip.selectedChipName, "   Qelo3k10   ");

    chip = ChipLookup{};
    end = 0xFFFFF;
    // 0x8000 is the first address past this chip. The end is still clipped, to 0x7FFF, and so
    // falls below the start.
    EXPECT_FALSE(FindChip(Tables3K, chip, partCode, 0x8000, end));  // start beyond the chip
    EXPECT_EQ(end, 0x7FFF);
    EXPECT_EQ(chip.chipId, 0xF1);

    std::string lower = partCode;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    end = 0xFFFFF;
    EXPECT_TRUE(FindChip(Tables3K, chip, lower.c_str(), 0, end));

    // No row: nothing is touched.
    chip = ChipLookup{};
    // A marker that no row uses as its id, so a write to chip would show.
    chip.chipId = 7;
    end = 0xFFFFF;
    EXPECT_FALSE(FindChip(Tables3K, chip, "NOSUCH1", 0, end));
    // A valid part code, but of the other series: each table answers only for its own chips.
    EXPECT_FALSE(FindChip(Tables3K, chip, PartCodeOfDetectCode(TablesClassic, 0xFF), 0, end));
    EXPECT_EQ(chip.chipId, 7);
    EXPECT_EQ(end, 0xFFFFF);
    EXPECT_TRUE(chip.selectedChipName.empty());
}

TEST(ChipTablesTest, ListingAndHexNumbers) {
    support::OutputCapture out;
    ListChipTable(TablesClassic, out.file());
    const std::string text = out.Text();
    // The part code is taken from the lookup, so only the layout is fixed here: two digits for the
    // id and five for each address, 0x7FFF being shown as 07fff.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "IC:" + std::string(PartCodeOfDetectCode(TablesClassic, 0xFF)) +
                  " id is 0x81h [0x00000:07fff].\n");
    EXPECT_NE(text.find(" id is 0x86h [0x00000:fffff].\n"), std::string::npos);

    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // One closing h or H is accepted, a second is not. A 0x prefix fails because x is no hex
    // digit, and empty text counts as the number 0. FFFFFFFF is the largest value that fits in 32
    // bits.
    const Case cases[] = {
        {"7FFF", true, 0x7FFF},  {"7fffh", true, 0x7FFF},
        {"1aBcH", true, 0x1ABC}, {"FFFFFFFF", true, 0xFFFFFFFF},
        {"12G", false, 0},       {"12hh", false, 0},
        {"0x10", false, 0},      {"", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 99 is the result of none of the cases, so a value left unwritten is noticed, also for
        // the empty text that must give 0.
        uint32_t value = 99;
        EXPECT_EQ(ParseHexNumber(value, c.text), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
}  // namespace qelo::writer
