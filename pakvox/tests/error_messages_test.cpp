// Faults of a run: one message on standard error naming the script, the line and the fault,
// a distinct exit code per kind, and no output file left behind (an older one stays as it was).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "pakvox/compiler.h"
#include "pakvox/testsupport/programs.h"
#include "pakvox/testsupport/wave_fixture.h"

namespace pakvox {
namespace {

namespace support = qelo::support;

// Replaces each occurrence of from, going on behind the inserted text, so a replacement that
// contains from is not expanded again. An empty from is not allowed: it matches at every position
// and the loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// One row per fault. Script and message both hold placeholders, since the paths of the wave files
// are known only once the test has made its folder.
struct FaultCase {
    const char* name;
    // {W8} an 8-bit wave, {W16} 16-bit, {ST} stereo, {TXT} text, {NO} missing, {DIR} a folder,
    // {FIFO} a FIFO that nobody writes to
    const char* script;
    int status;
    const char* message;  // after "<script path>:"; {W16} etc. substituted as well
};

const char* const kHead =
    ".Define FS = 8000\n"
    ".Silence DefSil = ((100 * FS)/1000)\n"
    ".PCM I0001 = \"{W8}\"\n";

// A message that starts with a blank has no line number, because the fault belongs to the script
// as a whole, such as a missing $Offset. Several rows sit just past a limit: the silence of
// 16777216 is one sample too long, and 4294967297 is 2^32 + 1, which would pass as a valid 1 if it
// were cut to 32 bits. In TooMuchData the data takes 0x1CC bytes from 0xFFF00 and so ends at
// 0x1000CC.
const FaultCase kFaults[] = {
    {"UnknownDirective", "{HEAD}.Sample I0002 = \"{W8}\"\n", CompileScriptFault,
     "4: unknown directive .Sample"},
    {"BadExpression", "{HEAD}.Silence I0002 = ((250 * FX)/1000)\n", CompileScriptFault,
     "4: bad expression \"((250 * FX)/1000)\": unknown name FX"},
    {"DivisionByZero", "{HEAD}.Silence I0002 = (250 / (FS - 8000))\n", CompileScriptFault,
     "4: bad expression \"(250 / (FS - 8000))\": division by zero"},
    {"UsedButNeverDefined",
     "{HEAD}.Global $Offset = 600h\n.Section[1] $Groups = I0001 (8000) :1\n"
     ".Section[1] $Groups = I0007 (8000) :0\n",
     CompileScriptFault, "6: sound I0007 is used but never defined"},
    {"SilenceTooLong",
     "{HEAD}.Silence I0002 = 16777216\n.Global $Offset = 600h\n"
     ".Section[1] $Groups = I0002 (8000) :0\n",
     CompileScriptFault, "4: the silence I0002 is longer than 16777215 samples"},
    {"DefinedTwice", "{HEAD}.ADPCM I0001 = \"{W8}\"\n", CompileScriptFault,
     "4: I0001 is defined twice (first at line 3)"},
    {"GroupZero", "{HEAD}.Global $Offset = 600h\n.Section[0] $Groups = I0001 (8000) :1\n",
     CompileScriptFault, "5: group number 0 is out of range (1 to 9999)"},
    {"GroupGap",
     "{HEAD}.Global $Offset = 600h\n.Section[1] $Groups = I0001 (8000) :1\n"
     ".Section[3] $Groups = DefSil (8000) :0\n",
     CompileScriptFault,
     "6: group 2 is missing: group 3 follows group 1; groups must be numbered 1, 2, 3, ... "
     "without gaps"},
    {"GroupOneMissing", "{HEAD}.Global $Offset = 600h\n.Section[2] $Groups = I0001 (8000) :1\n",
     CompileScriptFault,
     "5: group 1 is missing: the first group is group 2; groups must be numbered 1, 2, 3, ... "
     "without gaps"},
    {"RateAboveLimit", "{HEAD}.Global $Offset = 600h\n.Section[1] $Groups = DefSil (70000) :0\n",
     CompileScriptFault, "5: rate 70000 of DefSil is out of range (1 to 65535 Hz)"},
    {"SbtMaxBeyondGroups",
     "{HEAD}.Global $Offset = 600h\n.Global $SbtMax = 2\n.Section[1] $Groups = I0001 (8000) :1\n",
     CompileScriptFault, "5: $SbtMax 2 names a group beyond the last one (1)"},
    {"NoOffset", "{HEAD}.Section[1] $Groups = I0001 (8000) :1\n", CompileScriptFault,
     " the script sets no .Global $Offset"},
    {"BadYesNo", "{HEAD}.Global $Offset = 600h\n.Section[1] $Edge = \"Maybe\"\n",
     CompileScriptFault, "5: $Edge must be \"Yes\" or \"No\", not \"Maybe\""},
    {"BadItem", "{HEAD}.Global $Offset = 600h\n.Section[1] $Groups = I0001 8000 :1\n",
     CompileScriptFault,
     "5: bad group item \"I0001 8000 :1\": expected a sound name, its rate in parentheses and :0 "
     "or :1"},
    {"UnterminatedPath", ".PCM I0001 = \"{W8}\n", CompileScriptFault,
     "1: missing closing quote of a quoted wave file path"},
    {"OtherEncoder", "{HEAD}.Global $Encoder = 4 \"EQ02\" 26\n", CompileScriptFault,
     "4: $Encoder 4 \"EQ02\" 26 is not supported; pakvox codes 5 \"EQ01\""},
    {"BadOffset", "{HEAD}.Global $Offset = 60Gh\n", CompileScriptFault,
     "4: bad number \"60Gh\" for $Offset"},
    {"TooMuchData", "{HEAD}.Global $Offset = FFF00h\n.Section[1] $Groups = I0001 (8000) :1\n",
     CompileScriptFault,
     " the voice data would end at ROM address 0x1000CC, beyond the 1 MiB (0x100000) that "
     "pakvox can address"},
    {"MissingWave",
     ".ADPCM I0001 = \"{NO}\"\n.Global $Offset = 600h\n.Section[1] $Groups = I0001 (8000) :1\n",
     CompileWaveFault,
     "1: wave file \"{NO}\" of I0001 cannot be opened: No such file or directory"},
    {"TextFileAsWave",
     ".PCM I0001 = \"{TXT}\"\n.Global $Offset = 600h\n.Section[1] $Groups = I0001 (8000) :1\n",
     CompileWaveFault, "1: wave file \"{TXT}\" of I0001 is no wave file: Format not recognised."},
    {"SixteenBitWave",
     ".PCM I0001 = \"{W16}\"\n.Global $Offset = 600h\n.Section[1] $Groups = I0001 (8000) :1\n",
     CompileWaveFault,
     "1: wave file \"{W16}\" of I0001 is not 8-bit mono PCM (it holds 16-bit PCM, 1 channel)"},
    {"StereoWave",
     ".EQ01 I0001 = \"{ST}\"\n.Global $Offset = 600h\n.Section[1] $Groups = I0001 (8000) :1\n",
     CompileWaveFault,
     "1: wave file \"{ST}\" of I0001 is not 8-bit mono PCM (it holds 8-bit PCM, 2 channels)"},
    {"EncoderParameterBeyond32Bits", "{HEAD}.Global $Encoder = 5 \"EQ01\" 4294967297\n",
     CompileScriptFault, "4: $Encoder companding parameter 4294967297 is out of range (1 to 255)"},
    {"FolderAsWave",
     ".PCM I0001 = \"{DIR}\"\n.Global $Offset = 600h\n.Section[1] $Groups = I0001 (8000) :1\n",
     CompileWaveFault, "1: wave file \"{DIR}\" of I0001 is a directory"},
    {"FifoAsWave",
     ".PCM I0001 = \"{FIFO}\"\n.Global $Offset = 600h\n.Section[1] $Groups = I0001 (8000) :1\n",
     CompileWaveFault, "1: wave file \"{FIFO}\" of I0001 is a FIFO, not a regular file"},
    {"RateDiffersFromWave",
     "{HEAD}.Global $Offset = 600h\n.Section[1] $Groups = I0001 (22050) :1\n", CompileWaveFault,
     "5: I0001 is given the rate (22050) but its wave file \"{W8}\" holds 8000 Hz"},
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, OneMessageNoOutput) {
    const FaultCase& c = GetParam();
    support::TempDir dir;
    support::WriteWave8(dir / "a.wav", 8000, std::vector<uint8_t>(400, 128));
    support::WaveLayout wide;
    wide.bits = 16;
    support::WriteBytes(dir / "w16.wav", support::WaveBytes(wide, std::vector<uint8_t>(400, 0)));
    support::WaveLayout stereo;
    stereo.channels = 2;
    support::WriteBytes(dir / "st.wav", support::WaveBytes(stereo, std::vector<uint8_t>(400, 128)));
    const std::string text = "not a wave\n";
    support::WriteBytes(dir / "t.wav", text);
    std::filesystem::create_directory(dir / "d.wav");
    // Opening a FIFO for reading normally blocks until a writer comes, and here none does. The
    // program has to find out what the file is without waiting on it.
    ASSERT_EQ(::mkfifo((dir / "f.wav").c_str(), 0600), 0);
    auto fill = [&](std::string s) {
        // {HEAD} must go first, because its text brings in a {W8} that the next step fills.
        s = Replace(s, "{HEAD}", kHead);
        s = Replace(s, "{W8}", dir / "a.wav");
        s = Replace(s, "{W16}", dir / "w16.wav");
        s = Replace(s, "{ST}", dir / "st.wav");
        s = Replace(s, "{TXT}", dir / "t.wav");
        s = Replace(s, "{DIR}", dir / "d.wav");
        s = Replace(s, "{FIFO}", dir / "f.wav");
        // This file is deliberately not created, so opening it fails with the system's own error
        // text.
        return Replace(s, "{NO}", dir / "missing.wav");
    };
    std::string script = fill(c.script);
    support::WriteBytes(dir / "Script.txt", script);
    // Known bytes in the output's place show that a failed run neither truncates nor replaces an
    // earlier result.
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    support::WriteBytes(dir / "Script.pvx", old);

    support::ProgramRun run = support::RunProgram(
        support::Pakvox(), {dir / "Script.txt", dir / "Script.pvx"}, dir.path(), 10000);
    EXPECT_EQ(run.exitCode, c.status);
    // The whole of standard error is compared, so a second message or a stray library warning
    // fails the case too.
    EXPECT_EQ(run.err, dir / "Script.txt" + ":" + fill(c.message) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(support::ReadFileBytes(dir / "Script.pvx"), old);
    // Nothing else is left in the folder: no temporary output.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              8);
}

// Test listings and failures show a case by its name, not as a dump of its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// The name becomes part of the test's name, so each row needs a unique one made of letters and
// digits only, as googletest demands.
std::string FaultName(const ::testing::TestParamInfo<FaultCase>& c) {
    return c.param.name;
}

// Gives tests such as Scripts/Faults.OneMessageNoOutput/GroupGap, so a single fault can be run by
// a filter.
INSTANTIATE_TEST_SUITE_P(Scripts, Faults, ::testing::ValuesIn(kFaults), FaultName);

// A script that would overflow the stack of a recursive reader gets one message like any other.
TEST(RunFaults, DeeplyNestedExpression) {
    support::TempDir dir;
    // None of the parentheses is closed, yet the nesting limit must be reported, as it is reached
    // long before the end of the line.
    const std::string script =
        ".Global $Offset = 600h\n.Silence X = " + std::string(200000, '(') + "\n";
    support::WriteBytes(dir / "Script.txt", script);
    support::ProgramRun run = support::RunProgram(
        support::Pakvox(), {dir / "Script.txt", dir / "Script.pvx"}, dir.path());
    EXPECT_EQ(run.exitCode, CompileScriptFault);
    // The message quotes only the first 60 characters of the expression and then dots, so it stays
    // short however long the line is.
    EXPECT_EQ(run.err, dir / "Script.txt" + ":2: bad expression \"" + std::string(60, '(') +
                           "...\": expression nested too deeply (more than 100 parentheses)\n");
    // This has to be checked before the second run, which succeeds and writes the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "Script.pvx"));

    // Signs are no nesting: 200000 of them must pass where 101 parentheses do not. Their number is
    // even, so the value stays 8, a valid length.
    const std::string minus = ".Global $Offset = 600h\n.Silence X = " + std::string(200000, '-') +
                              "8\n.Section[1] $Groups = X (8000) :0\n";
    support::WriteBytes(dir / "Script.txt", minus);
    run = support::RunProgram(support::Pakvox(), {dir / "Script.txt", dir / "Script.pvx"},
                              dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// The output gets the mode of any newly created file: 0666 less the umask.
TEST(RunOutput, ModeFollowsTheUmask) {
    support::TempDir dir;
    const std::string script =
        ".Global $Offset = 600h\n.Silence S = 8\n.Section[1] $Groups = S (8000) :0\n";
    support::WriteBytes(dir / "Script.txt", script);
    // The umask can be read only by setting it, hence the 0 here. It belongs to the process and is
    // inherited by the programs it starts, so setting it in the test is enough.
    const mode_t saved = ::umask(0);
    // For example, 0666 less 027 is 0640. Several masks are needed because a temporary file made
    // with mode 0600 and merely renamed would satisfy 077 alone.
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{002}, mode_t{077}}) {
        ::umask(mask);
        support::ProgramRun run = support::RunProgram(
            support::Pakvox(), {dir / "Script.txt", dir / "Script.pvx"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        struct stat st {};
        ASSERT_EQ(::stat((dir / "Script.pvx").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
        // The next round must create the file anew, or the mode of the old one could play a part
        // in the result.
        std::filesystem::remove(dir / "Script.pvx");
    }
    ::umask(saved);
}

TEST(RunFaults, UsageMissingScriptAndUnwritableOutput) {
    support::TempDir dir;
    // The output argument is left out, which must give the usage text and its own exit code.
    support::ProgramRun usage =
        support::RunProgram(support::Pakvox(), {dir / "Script.txt"}, dir.path());
    EXPECT_EQ(usage.exitCode, CompileUsage);
    EXPECT_NE(usage.err.find("Usage: "), std::string::npos);

    support::ProgramRun missing =
        support::RunProgram(support::Pakvox(), {dir / "none.txt", dir / "Script.pvx"}, dir.path());
    EXPECT_EQ(missing.exitCode, CompileScriptUnreadable);
    // No line number follows the path, as no line has been read.
    EXPECT_EQ(missing.err, dir / "none.txt" + ": cannot be opened: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "Script.pvx"));

    std::string script =
        ".Global $Offset = 600h\n.Silence S = 8\n.Section[1] $Groups = S (8000) :0\n";
    support::WriteBytes(dir / "Script.txt", script);
    // The script is valid and the folder "no" does not exist, so only the writing can fail.
    support::ProgramRun unwritable = support::RunProgram(
        support::Pakvox(), {dir / "Script.txt", dir / "no/Script.pvx"}, dir.path());
    EXPECT_EQ(unwritable.exitCode, CompileOutputFault);
    // rfind with position 0 tests for a prefix. The system's reason that follows is left open, and
    // the message is shown if the prefix differs.
    EXPECT_EQ(unwritable.err.rfind(dir / "no/Script.pvx: cannot be written: ", 0), 0u)
        << unwritable.err;
}

}  // namespace
}  // namespace pakvox
