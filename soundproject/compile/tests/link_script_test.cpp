// The link script's 38 lines, the parameter bytes of each output stage and the order in which
// the script's failures are found.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/testsupport/run_program.h"
#include "soundproject/compile/link_script.h"
#include "soundproject/compile/tests/text_fixture.h"
#include "soundproject/project/memory_estimate.h"

namespace {

using qelo::support::ReadText;
using qelo::support::TempDir;

// Compares the whole file, so the order, the line ends and the absence of extra lines are all
// covered.
TEST(LinkScript, ThirtyEightLinesInOrder) {
    TempDir dir;
    // The writer appends "temp/" and "bin/" directly, so the folder needs its own trailing slash.
    const std::string folder = dir.path() + "/";
    CompileProject p = WorkedProject();
    p.VoutText = "VOUT[PWM] - Level 2";
    // The blank in the image name must come through unchanged between the quotes.
    ASSERT_EQ(WriteLinkScript(p, folder, "/home/u/my song.dat", dir / "result.lns"), LnsOk);
    // Offset 600 less 32 bytes gives the first address, 5e0. Level 2 on a Y1 device sets its byte
    // to 2C and leaves the second at FF.
    std::vector<std::string> expected = {
        "%DupFile@=\"" + folder + "temp/shadow.dat\"",
        "%OutFile@=\"/home/u/my song.dat\"",
        "%RomSize@=\"008000\"",
        "%AddFile@=\"" + folder + "bin/1x1/Y121.pgm\"",
        "%AddFile@=\"" + folder + "temp/Script.pvx\"",
        "%SetParm@=\"[0005e0]=2C\"",
        "%SetParm@=\"[0005e1]=FF\"",
    };
    // Bytes 2 to 31 hold the filler, at addresses 5e2 to 5ff.
    for (int i = 2; i < 32; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "%%SetParm@=\"[%06x]=FF\"", 0x5e0 + i);
        expected.push_back(line);
    }
    expected.push_back("%CheckSum@=\"Generate\"");
    EXPECT_EQ(ReadText(dir / "result.lns"), CrLfLines(expected));
}

// Uses values of seven digits to show that the six-digit widths pad short numbers but do not cut
// long ones, and that the ROM size is in upper case while addresses are in lower case.
TEST(LinkScript, WideAddressesAndSizesAndUpperCaseHex) {
    TempDir dir;
    CompileProject p = WorkedProject();
    p.Section = "Z6";
    // Item 1 of the compression list gives the digit 7, so section Z6 with code 5 names the
    // template Z675 in folder 6x5.
    p.ComFmtIndex = 1;
    p.ModeCode = "5";
    p.OffsetText = "1000abc";
    p.RomSize = 0x10000A0;
    ASSERT_EQ(WriteLinkScript(p, "/i/", "/o.dat", dir / "result.lns"), LnsOk);
    const std::vector<std::string> lines = LinesOf(ReadText(dir / "result.lns"));
    // Must be an ASSERT: the indexing below would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[2], "%RomSize@=\"10000A0\"");
    EXPECT_EQ(lines[3], "%AddFile@=\"/i/bin/6x5/Z675.pgm\"");
    // 0x1000abc less 0x20 is 0x1000a9c. The project keeps its "COUT[DAC]" output, which on Z6 sets
    // the two bytes to 0C and 4C.
    EXPECT_EQ(lines[5], "%SetParm@=\"[1000a9c]=0C\"");
    EXPECT_EQ(lines[6], "%SetParm@=\"[1000a9d]=4C\"");
    // Five lines come before the parameter bytes, so index 36 is byte 31, the one just below the
    // offset.
    EXPECT_EQ(lines[36], "%SetParm@=\"[1000abb]=FF\"");
}

TEST(LinkScript, SetParmTableBySectionAndOutput) {
    // Besides each row of both tables, the cases cover sections that have no table and a text in
    // the wrong case; these leave both bytes at 0xFF.
    struct Case {
        const char* section;
        const char* vout;
        int byte0, byte1;
    } cases[] = {
        {"Y1", "COUT[DAC]", 0xCC, 0xFF},           {"Y2", "VOUT[PWM] - Level 1", 0x4C, 0xFF},
        {"Y3", "VOUT[PWM] - Level 2", 0x2C, 0xFF}, {"Z4", "VOUT[PWM] - Level 3", 0x6C, 0xFF},
        {"Z4", "VOUT[PWM] - Level 4", 0xFF, 0xFF},  // not a level of these chips
        {"Z6", "COUT[DAC]", 0x0C, 0x4C},           {"Z6", "VOUT[PWM] - Level 1", 0x08, 0xDE},
        {"Z6", "VOUT[PWM] - Level 2", 0x08, 0x5E}, {"Z6", "VOUT[PWM] - Level 3", 0x08, 0x5D},
        {"Z6", "VOUT[PWM] - Level 4", 0x08, 0x3D}, {"Z6", "VOUT[PWM] - Level 5", 0x08, 0x3C},
        {"Z6", "VOUT[PWM] - Level 6", 0x08, 0x7C}, {"Z1", "COUT[DAC]", 0xFF, 0xFF},
        {"Z5", "VOUT[PWM] - Level 1", 0xFF, 0xFF}, {"Y0", "COUT[DAC]", 0xFF, 0xFF},
        {"Y1", "cout[dac]", 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.vout);
        const SetParmTable t = FillSetParmTable(c.section, c.vout);
        EXPECT_EQ(t[0], c.byte0);
        EXPECT_EQ(t[1], c.byte1);
        // The section and output stage may change bytes 0 and 1 alone, so the other thirty are
        // checked in each case.
        for (int i = 2; i < 32; ++i) EXPECT_EQ(t[i], 0xFF) << i;
    }
}

// The Offset is hexadecimal without prefix; anything else is no number.
TEST(LinkScript, OffsetTexts) {
    // Leading zeros do not count against the size: "000000600" has nine digits and is still 0x600,
    // while "100000000" needs more than 32 bits and is refused.
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {{"600", 0x600},          {"A00", 0xA00},         {"a00", 0xA00},
                 {"0600", 0x600},         {"000000600", 0x600},   {"FFFFFFFF", 0xFFFFFFFF},
                 {"0x600", std::nullopt}, {"$600", std::nullopt}, {"", std::nullopt},
                 {" 600", std::nullopt},  {"600h", std::nullopt}, {"100000000", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(OffsetValue(c.text), c.value) << c.text;
}

// The checks run in a fixed order; the file holds what was written before the failure.
TEST(LinkScript, FailuresInTheirOrder) {
    // The first three cases also break a later check, so the code returned proves which check runs
    // first.
    struct Case {
        int code;
        std::function<void(CompileProject&)> change;
        size_t linesWritten;  // npos: the file is not created
    };
    const size_t none = std::string::npos;
    const Case cases[] = {
        {LnsNoDevice,
         [](CompileProject& p) {
             // Both the device and the format are unusable here; the missing device must be
             // reported.
             p.Section = "";
             p.ComFmtIndex = 5;
         },
         none},
        {LnsFormatError,
         [](CompileProject& p) {
             // The format is checked before the missing mode code.
             p.ComFmtIndex = 5;
             p.ModeCode = "";
         },
         none},
        {LnsNoTriggerMode,
         [](CompileProject& p) {
             // The mode code is checked before the empty offset.
             p.ModeCode = "";
             p.OffsetText = "";
         },
         none},
        {LnsNoOffset, [](CompileProject& p) { p.OffsetText = "0x600"; }, none},
        {LnsNoOffset, [](CompileProject& p) { p.OffsetText = "600h"; }, none},
        {LnsNoOffset, [](CompileProject& p) { p.OffsetText = "100000000"; }, none},
        {LnsNoOffset, [](CompileProject& p) { p.OffsetText = "0"; }, none},
        // Below 32 the parameter bytes would lie before ROM address 0.
        {LnsNoOffset, [](CompileProject& p) { p.OffsetText = "1F"; }, none},
        {LnsNoRomSize, [](CompileProject& p) { p.RomSize = -1; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh folder for each case, so that a script left by an earlier one cannot be read as
        // this one's output.
        TempDir dir;
        CompileProject p = WorkedProject();
        // Each case starts from the valid worked project, so the failure comes from its own change
        // alone.
        c.change(p);
        EXPECT_EQ(WriteLinkScript(p, "/i/", "/o.dat", dir / "result.lns"), c.code);
        const std::string text = ReadText(dir / "result.lns");
        if (c.linesWritten == none)
            EXPECT_EQ(text, "");
        else
            EXPECT_EQ(LinesOf(text).size(), c.linesWritten);
    }
    CompileProject p = WorkedProject();
    // 20 hexadecimal is 32, the smallest offset accepted: the parameter bytes then fill ROM
    // addresses 0 to 0x1F.
    p.OffsetText = "20";
    TempDir dir;
    EXPECT_EQ(WriteLinkScript(p, "/i/", "/o.dat", dir / "result.lns"), LnsOk);
    // The folder "no" does not exist, so the script cannot be created.
    EXPECT_EQ(WriteLinkScript(p, "/i/", "/o.dat", dir / "no/result.lns"), LnsOpenError);
    // On Linux /dev/full opens normally but refuses written data for lack of space, which reaches
    // the failure reported by Close.
    EXPECT_EQ(WriteLinkScript(p, "/i/", "/o.dat", "/dev/full"), LnsWriteError);
}

}  // namespace
