// The script reader on the workbench's own layouts: TAB and blank runs, quoted paths, CR LF,
// two-digit group numbers; and the arithmetic of silence lengths.
#include <gtest/gtest.h>

#include "pakvox/script/expression.h"
#include "pakvox/script/voice_script.h"

namespace pakvox {
namespace {

// One parse feeds all the checks. Sounds are looked up by position in the order of their lines
// (DefSil 0, I0002 1, I0001 2), so a sound line added in between shifts the indexes checked below.
TEST(ScriptParser, ReadsTheWorkbenchLayouts) {
    const std::string script =
        ".Define        FS      = 8000\r\n"
        ";-------------------------------------------------------------------------------\r\n"
        ".Silence       DefSil  = ((100 * FS)/1000)\r\n"
        ".Silence\t\t     I0002\t\t= ((250 * FS)/1000)\r\n"
        ".PCM\t\t\t     I0001 \t\t= \"/home/u/my waves;1/a.wav\"\r\n"
        ".ADPCM\t\t     I0003\t\t= \"C:\\w\\b.wav\"\r\n"
        ".EQ01\t\t         I0004\t\t= \"/w/c.wav\"\r\n"
        ".Global         $Rck        = 10000000\r\n"
        ".Global        $Offset = 0600h\r\n"
        ".Global        $Encoder    = 5 \"EQ01\" 26\r\n"
        ".Global        $RampEn = \"No\"\r\n"
        ".Global        $SbtMax = 10\r\n"
        ".Section[10] $Edge   =\t\"Yes\"\r\n"
        ".Section[10] $Hold   =\t\"No\"\r\n"
        ".Section[10] $ReTrg  =\t\"Yes\"\r\n"
        "\r\n"
        ".Section[10] $Groups =    I0001 (22050) :1\r\n"
        ".Section[10] $Groups =    I0002  (8000) :0\r\n"
        ".Section[1] $Groups =    DefSil  (8000) :0\r\n";
    VoiceScript s = ParseVoiceScript(script);
    EXPECT_EQ(s.constants.at("FS"), 8000);
    ASSERT_EQ(s.sounds.size(), 5u);
    // FS is 8000, so DefSil comes to (100 * 8000) / 1000 = 800 samples, and I0002 to 2000 in the
    // same way.
    EXPECT_EQ(s.sounds[0].silenceSamples, 800);
    EXPECT_EQ(s.sounds[1].name, "I0002");
    EXPECT_EQ(s.sounds[1].silenceSamples, 2000);
    EXPECT_EQ(s.sounds[2].coding, Coding::Pcm);
    // Inside quotes a semicolon and a blank belong to the path, although a semicolon at the start
    // of the script's second line opens a comment.
    EXPECT_EQ(s.sounds[2].path, "/home/u/my waves;1/a.wav");
    EXPECT_EQ(s.sounds[3].coding, Coding::Adpcm);
    EXPECT_EQ(s.sounds[3].path, "C:\\w\\b.wav");
    EXPECT_EQ(s.sounds[4].coding, Coding::Ulaw);
    EXPECT_EQ(s.rck, 10000000u);
    // The h suffix makes the number hexadecimal, with or without a leading zero: 0600h is 1536.
    EXPECT_EQ(s.offset, 0x600u);
    EXPECT_EQ(s.encoder.mu, 26);
    EXPECT_FALSE(s.rampEn);
    EXPECT_EQ(s.sbtMax, 10);
    // Groups are kept in number order, whatever order the lines come in.
    ASSERT_EQ(s.groups.size(), 2u);
    EXPECT_EQ(s.groups[0].number, 1);
    const GroupDef& g = s.groups[1];
    EXPECT_EQ(g.number, 10);
    EXPECT_TRUE(g.edge);
    EXPECT_FALSE(g.hold);
    EXPECT_TRUE(g.retrigger);
    ASSERT_EQ(g.items.size(), 2u);
    EXPECT_EQ(g.items[0].name, "I0001");
    EXPECT_EQ(g.items[0].rate, 22050);
    EXPECT_TRUE(g.items[0].busy);
    EXPECT_EQ(g.items[1].rate, 8000);
    EXPECT_FALSE(g.items[1].busy);
    // Lines count from 1 and take in the comment and the blank line, which puts this item on the
    // 18th.
    EXPECT_EQ(g.items[1].line, 18);
}

TEST(ScriptParser, ValidationFillsNoGapsAndChecksNames) {
    // Parsing accepts a script whose only group is number 2. The gap is found by validation alone,
    // so this call stays outside the try block.
    VoiceScript s = ParseVoiceScript(
        ".Global $Offset = 600h\n.Silence A = 8\n.Section[2] $Groups = A (8000) :0\n");
    try {
        ValidateVoiceScript(s);
        FAIL() << "a gap before group 2 must be refused";
    } catch (const ScriptError& e) {
        // The error carries the line of the group after the gap, here the script's third.
        EXPECT_EQ(e.line, 3);
    }
    VoiceScript ok =
        ParseVoiceScript(".Global $Offset = 600h\n.Silence A = 8\n.Section[1] $Hold = \"Yes\"\n");
    EXPECT_NO_THROW(ValidateVoiceScript(ok));  // a group with settings only holds no items
}

// Division drops the fraction toward zero, so -7 / 2 gives -3 and not -4. The last case needs a
// unary minus right after a binary one: 8000 - -8000 = 16000.
TEST(Expression, Arithmetic) {
    const std::map<std::string, int64_t> names = {{"FS", 8000}};
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {{"((100 * FS)/1000)", 800},
                 {"((60000 * FS)/1000)", 480000},
                 {"((1 * FS)/1000)", 8},
                 {"7 / 2", 3},
                 {"-7 / 2", -3},
                 {"2 + 3 * 4", 14},
                 {"(2 + 3) * 4", 20},
                 {"FS - -FS", 16000}};
    for (const auto& c : cases) EXPECT_EQ(EvaluateExpression(c.text, names), c.value) << c.text;
    // Different faults end in one exception type: a missing operand or bracket, two operands
    // without an operator, division by zero, an unknown name, and a product near 10^22, which no
    // int64_t can hold.
    for (const char* bad : {"", "(1", "1 +", "FS FS", "1 / 0", "99999999999 * 99999999999", "a"})
        EXPECT_THROW(EvaluateExpression(bad, names), std::invalid_argument) << bad;
}

TEST(Expression, NestingIsBoundedAndMinusRunsAreNot) {
    const std::map<std::string, int64_t> names;
    auto nested = [](int depth) { return std::string(depth, '(') + "7" + std::string(depth, ')'); };
    EXPECT_EQ(EvaluateExpression(nested(100), names), 7);
    // The limit applies to brackets open at the same time, not to their total: the first term
    // closes its 51 levels before the second opens 100, so the sum 7 + 7 is still evaluated.
    EXPECT_EQ(EvaluateExpression("(" + nested(50) + ") + " + nested(100), names), 14);
    try {
        EvaluateExpression(nested(101), names);
        FAIL() << "101 levels must be refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
    }
    // Input far beyond the limit has to end in the exception too, not in an exhausted stack.
    EXPECT_THROW(EvaluateExpression(std::string(200000, '('), names), std::invalid_argument);
    // A long run of unary minus signs, with and without blanks, takes no stack.
    EXPECT_EQ(EvaluateExpression(std::string(200000, '-') + "8", names), 8);
    // An odd number of signs negates the value, an even number leaves it as it was.
    EXPECT_EQ(EvaluateExpression(std::string(200001, '-') + "8", names), -8);
    std::string spaced;
    for (int i = 0; i < 50001; ++i) spaced += "- ";
    EXPECT_EQ(EvaluateExpression(spaced + "(3)", names), -3);
    // Signs with no operand after them are an error, however many there are.
    EXPECT_THROW(EvaluateExpression(std::string(1000, '-'), names), std::invalid_argument);
}

}  // namespace
}  // namespace pakvox
