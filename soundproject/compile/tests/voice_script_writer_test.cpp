// The voice script and the table, byte for byte, and what each failure leaves in them.
#include <gtest/gtest.h>

#include <functional>

#include "platform/testsupport/run_program.h"
#include "soundproject/compile/tests/text_fixture.h"
#include "soundproject/compile/voice_script_writer.h"

namespace {

using qelo::support::ReadText;
using qelo::support::TempDir;
using qelo::support::WriteText;

// Spelled out here and not shared with the writer, so a change to its own constants shows up as a
// failed comparison.
const std::string kRule = ";" + std::string(79, '-');
const std::string kThin(80, '-');
const std::string kThick(80, '=');

// GoogleTest builds a new fixture for each test, so each has its own TempDir. Runs within one test
// share both paths, and a later run has to replace the earlier files.
class VoiceScriptTest : public ::testing::Test {
  protected:
    int Write(const CompileProject& p) { return WriteScriptAndTable(p, ScriptPath(), TablePath()); }
    std::string ScriptPath() const { return dir_ / "Script.txt"; }
    std::string TablePath() const { return dir_ / "Table.txt"; }
    std::string Script() const { return ReadText(ScriptPath()); }
    std::string Table() const { return ReadText(TablePath()); }
    TempDir dir_;
};

// Group 2 is empty, so the script must fall back to DefSil while the table says (None); groups 1
// and 3 take the item path.
TEST_F(VoiceScriptTest, WorkedProjectByteForByte) {
    ASSERT_EQ(Write(WorkedProject()), ScriptOk);
    // In the expected texts a middle dot stands for a blank and an arrow for a tab, which keeps
    // the padding visible. The .PCM line has a blank before its second run of tabs that the other
    // sound lines lack. Rates are padded to eight characters, so (22050) follows one blank and
    // (8000) two.
    EXPECT_EQ(Script(), CrLfLines({
                            ".Define········FS······=·8000",
                            kRule,
                            ".Silence·······DefSil··=·((100·*·FS)/1000)",
                            ".PCM→→→·····I0001·→→=·\"C:\\w\\a.wav\"",
                            ".Silence→→·····I0002→→=·((250·*·FS)/1000)",
                            ".ADPCM→→·····I0003→→=·\"/w/b.wav\"",
                            kRule,
                            ".Global·········$Rck········=·10000000",
                            ".Global········$Offset·=·600h",
                            ".Global········$RampEn·=·\"Yes\"",
                            ".Global········$SbtMax·=·3",
                            kRule,
                            ".Section[1]·$Edge···=→\"No\"",
                            ".Section[1]·$Hold···=→\"No\"",
                            ".Section[1]·$ReTrg··=→\"No\"",
                            "",
                            ".Section[1]·$Groups·=····I0001·(22050)·:1",
                            ".Section[1]·$Groups·=····I0002··(8000)·:0",
                            kRule,
                            ".Section[2]·$Edge···=→\"Yes\"",
                            ".Section[2]·$Hold···=→\"Yes\"",
                            ".Section[2]·$ReTrg··=→\"Yes\"",
                            "",
                            ".Section[2]·$Groups·=····DefSil··(8000)·:0",
                            kRule,
                            ".Section[3]·$Edge···=→\"No\"",
                            ".Section[3]·$Hold···=→\"No\"",
                            ".Section[3]·$ReTrg··=→\"No\"",
                            "",
                            ".Section[3]·$Groups·=····I0003··(8000)·:1",
                            kRule,
                        }));
    EXPECT_EQ(Table(), CrLfLines({
                           "[Source]····[Type]········[Rate]····[File·path·or·Mute·time]",
                           kThin,
                           "·I0001·······8-bit·PCM·····22050·····C:\\w\\a.wav",
                           "·I0002·······Mute··········--········Mute:·250·mS",
                           "·I0003·······4-bit·ADPCM···8000······/w/b.wav",
                           kThick,
                           "Ramp-Type···:·COUT[DAC]",
                           "Mode········:·Key·Single(Y121)",
                           "Output······:·N.C.",
                           kThick,
                           "[Group:···1]···[Level]···[Unholdable]··[Non-Retrigger]",
                           kThin,
                           "·I0001·····(Busy·Enable)···C:\\w\\a.wav",
                           "·I0002·····(Busy·Disable)··Mute:·250·mS",
                           kThick,
                           "[Group:···2]···[Edge]····[Holdable]····[Retrigger]",
                           kThin,
                           "·(None)",
                           kThick,
                           "[Group:···3]···[Level]···[Unholdable]··[Non-Retrigger]",
                           kThin,
                           "·I0003·····(Busy·Enable)···/w/b.wav",
                           kThick,
                       }));

    // A second run over the same project makes the same files, not longer ones.
    const std::string script = Script(), table = Table();
    ASSERT_EQ(Write(WorkedProject()), ScriptOk);
    EXPECT_EQ(Script(), script);
    EXPECT_EQ(Table(), table);
}

// Compares whole lines, so a hit also proves the padding and the tabs, and a miss only rules out
// this exact form.
bool HasLine(const std::string& text, const std::string& visible) {
    for (const std::string& l : LinesOf(text))
        if (l == Plain(visible)) return true;
    return false;
}

// Variations of the worked project and lines that must, or must not, appear.
TEST_F(VoiceScriptTest, LinesThatFollowTheChoices) {
    struct Case {
        const char* name;
        std::function<void(CompileProject&)> change;
        std::vector<std::string> scriptLines, tableLines, absentScriptLines;
    };
    const Case cases[] = {
        {"u-Law on a PWM level of a device of the other series, Key Sequential",
         [](CompileProject& p) {
             // Index, text and row type have to change together: WriteSound matches the row's Type
             // against ComFmtText and then picks the directive by ComFmtIndex, where 1 gives .EQ01
             // and also the $Encoder line.
             p.ComFmtIndex = 1;
             p.ComFmtText = "5-bit u-Law";
             p.Sounds[2].Type = "5-bit u-Law";
             // This section is outside the 3K series, so $Rck drops from 10000000 to 8000000.
             p.Section = "Z6";
             // The letters VOUT are what turn $RampEn to No.
             p.VoutText = "VOUT[PWM] - Level 2";
             p.ModeText = "Key Sequential";
             p.ModeCode = "2";
         },
         {".Global·········$Rck········=·8000000", ".Global········$Encoder····=·5·\"EQ01\"·26",
          ".Global········$RampEn·=·\"No\"", ".EQ01→→·········I0003→→=·\"/w/b.wav\""},
         {"Ramp-Type···:·VOUT[PWM]·-·Level·2", "Mode········:·Key·Sequential(Z672)",
          "Output······:·Busy-High(PB1)", "·I0003·······5-bit·u-Law···8000······/w/b.wav"},
         {".ADPCM→→·····I0003→→=·\"/w/b.wav\""}},
        {"a compressed row of the other format is left out of both files",
         [](CompileProject& p) { p.Sounds[2].Type = "5-bit u-Law"; },
         {},
         {},
         {".ADPCM→→·····I0003→→=·\"/w/b.wav\"", ".EQ01→→·········I0003→→=·\"/w/b.wav\""}},
        {"a mute time typed with a leading zero, and one that is no number",
         [](CompileProject& p) {
             // The source row and the script use the parsed number, 100, while the group row
             // repeats the FileName with its leading zero.
             p.Sounds[1].FileName = "Mute: 0100 mS";
             // Index 3 lies just behind I0003. The time text x is no number, so it counts as 1.
             p.Sounds.insert(p.Sounds.begin() + 3, Mute("I0004", "Mute: x mS"));
         },
         {".Silence→→·····I0002→→=·((100·*·FS)/1000)", ".Silence→→·····I0004→→=·((1·*·FS)/1000)"},
         {"·I0002·······Mute··········--········Mute:·100·mS",
          "·I0002·····(Busy·Disable)··Mute:·0100·mS",
          "·I0004·······Mute··········--········Mute:·1·mS"},
         {}},
        {"group 10, above the last group with items; an Offset kept as written",
         [](CompileProject& p) {
             // Groups 4 to 10 start out empty. Filling index 9, which is group 10, moves $SbtMax
             // to 10 although the groups between stay empty, and the emptied group 3 still gets
             // its section with DefSil.
             p.Groups.resize(10, Group(""));
             p.Groups[9] = Group("I00011I00011");
             p.Groups[2].ItemList = "";
             p.OffsetText = "0600";
             // Without VOUT in the text the ramp stays on, and the table line ends in the blank
             // after the colon.
             p.VoutText = "";
         },
         {".Global········$SbtMax·=·10", ".Global········$Offset·=·0600h",
          ".Global········$RampEn·=·\"Yes\"", ".Section[10]·$Edge···=→\"No\"",
          ".Section[10]·$Groups·=····I0001·(22050)·:1",
          ".Section[3]·$Groups·=····DefSil··(8000)·:0"},
         {"[Group:··10]···[Level]···[Unholdable]··[Non-Retrigger]", "Ramp-Type···:·"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project for each case keeps one case's edits out of the next.
        CompileProject p = WorkedProject();
        c.change(p);
        ASSERT_EQ(Write(p), ScriptOk);
        const std::string script = Script(), table = Table();
        for (const std::string& l : c.scriptLines) EXPECT_TRUE(HasLine(script, l)) << l;
        for (const std::string& l : c.tableLines) EXPECT_TRUE(HasLine(table, l)) << l;
        for (const std::string& l : c.absentScriptLines) EXPECT_FALSE(HasLine(script, l)) << l;
    }
}

// Definitions follow the sound list and $Groups lines follow the items, so repeating a sound
// raises only the second count.
TEST_F(VoiceScriptTest, SoundUsedTwiceIsDefinedOnce) {
    CompileProject p = WorkedProject();
    // Two uses here and one in group 3 make the three expected below.
    p.Groups[0].ItemList = "I00011I00011";
    p.Groups[2].ItemList = "I00010";
    ASSERT_EQ(Write(p), ScriptOk);
    int definitions = 0, uses = 0;
    for (const std::string& l : LinesOf(Script())) {
        // With position 0, rfind tests only the start of the line, so .ADPCM is not counted.
        definitions += l.rfind(".PCM", 0) == 0;
        // This text holds real blanks: one after the equals sign and three that pad I0001 to eight
        // characters.
        uses += l.find("$Groups =    I0001") != std::string::npos;
    }
    EXPECT_EQ(definitions, 1);
    EXPECT_EQ(uses, 3);
    // I0002 and I0003 are in no group now and still defined.
    EXPECT_TRUE(HasLine(Script(), ".Silence→→·····I0002→→=·((250·*·FS)/1000)"));
    EXPECT_TRUE(HasLine(Script(), ".ADPCM→→·····I0003→→=·\"/w/b.wav\""));
}

// Each failure returns its code, and the files keep the lines written before it.
TEST_F(VoiceScriptTest, FailuresKeepTheLinesWrittenBeforeThem) {
    struct Case {
        int code;
        std::function<void(CompileProject&)> change;
        std::string lastScriptLine;  // visible marks
        std::string lastTableLine;
    };
    // The cases stand in the order in which the writer makes its checks, and each change leaves
    // the earlier checks passing.
    const Case cases[] = {
        {ScriptSoundFormatError,
         [](CompileProject& p) {
             // Index 2 has no directive, yet the text still matches the type of I0003, so that row
             // reaches the error. Its table line is written before the index is looked at, so the
             // table ends one sound later than the script.
             p.ComFmtIndex = 2;
             p.ComFmtText = "4-bit ADPCM";
         },
         ".Silence→→·····I0002→→=·((250·*·FS)/1000)",
         "·I0003·······4-bit·ADPCM···8000······/w/b.wav"},
        {ScriptNoDevice, [](CompileProject& p) { p.Section = ""; }, kRule, kThick},
        {ScriptNoTriggerMode, [](CompileProject& p) { p.ModeCode = ""; }, kRule, kThick},
        {ScriptNoOffset, [](CompileProject& p) { p.OffsetText = ""; },
         ".Global·········$Rck········=·10000000", kThick},
        {ScriptNoGroupItems,
         [](CompileProject& p) {
             // With u-Law chosen, the ADPCM row I0003 matches no branch and is passed over, so the
             // run gets as far as the group check, just after $RampEn.
             p.ComFmtIndex = 1;
             p.ComFmtText = "5-bit u-Law";
             for (GroupRow& g : p.Groups) g.ItemList = "";
         },
         ".Global········$RampEn·=·\"Yes\"", "Ramp-Type···:·COUT[DAC]"},
        {ScriptTemplateFormatError,
         [](CompileProject& p) {
             // No row has the type 6-bit, so the sounds pass and index 2 is refused only at
             // CompressionDigit. By then $SbtMax and a rule are in the script, but the table has
             // no mode line yet.
             p.ComFmtIndex = 2;
             p.ComFmtText = "6-bit";
         },
         kRule, "Ramp-Type···:·COUT[DAC]"},
        {ScriptUnknownSound, [](CompileProject& p) { p.Groups[0].ItemList = "I00011I00091"; },
         ".Section[1]·$Groups·=····I0001·(22050)·:1", "·I0001·····(Busy·Enable)···C:\\w\\a.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CompileProject p = WorkedProject();
        c.change(p);
        EXPECT_EQ(Write(p), c.code);
        const std::vector<std::string> script = LinesOf(Script()), table = LinesOf(Table());
        // Calling back() on an empty vector is undefined, so these two checks have to stop the
        // test first.
        ASSERT_FALSE(script.empty());
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(script.back(), Plain(c.lastScriptLine));
        EXPECT_EQ(table.back(), Plain(c.lastTableLine));
    }
    // -7: the u-Law case wrote its encoder line before it stopped.
    CompileProject p = WorkedProject();
    for (GroupRow& g : p.Groups) g.ItemList = "";
    // ComFmtText stays at ADPCM here: the $Encoder line depends on the index alone.
    p.ComFmtIndex = 1;
    ASSERT_EQ(Write(p), ScriptNoGroupItems);
    EXPECT_TRUE(HasLine(Script(), ".Global········$Encoder····=·5·\"EQ01\"·26"));
}

TEST_F(VoiceScriptTest, FilesThatCannotBeWritten) {
    // No script: the table of an earlier compile stays as it was.
    ASSERT_TRUE(WriteText(TablePath(), "earlier"));
    // The directory none is never made, so the script cannot be created. It is opened first, which
    // is why the table is not touched.
    EXPECT_EQ(WriteScriptAndTable(WorkedProject(), dir_ / "none/Script.txt", TablePath()),
              ScriptOpenError);
    EXPECT_EQ(Table(), "earlier");
    // No table: the script is left empty.
    ASSERT_TRUE(WriteText(ScriptPath(), "earlier"));
    EXPECT_EQ(WriteScriptAndTable(WorkedProject(), ScriptPath(), dir_ / "none/Table.txt"),
              TableOpenError);
    EXPECT_EQ(Script(), "");
    // A full disk is no written script.
    EXPECT_EQ(WriteScriptAndTable(WorkedProject(), "/dev/full", TablePath()), ScriptWriteError);
    EXPECT_EQ(WriteScriptAndTable(WorkedProject(), ScriptPath(), "/dev/full"), ScriptWriteError);
}

}  // namespace
