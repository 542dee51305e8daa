// The linker run as a program on small scripts, and in-process where the key prompt is answered.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

#include "imagetools/builder/image_builder.h"
#include "imagetools/qelgen/linker.h"
#include "imagetools/tests/full_disk.h"
#include "imagetools/testsupport/image_fixture.h"
#include "platform/testsupport/failing_reads.h"
#include "platform/testsupport/link_protections.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/sanitized_build.h"
#include "platform/testsupport/special_nodes.h"

namespace qelo::test {
namespace {

namespace fs = std::filesystem;
using support::EndsWith;
using support::ReadFileBytes;
using support::ReadText;
using support::WriteText;

const std::string kBanner = "------- QelGen V1.8 (2010.03.10)---------\n";
const std::string kOpened = "Succ open link-script      <s.lns>.\n";

constexpr int kTemplateHeaderOffset = 64;
constexpr size_t kTemplateRom = 200;

// A folder with a chip program template (ROM 200 bytes, range [48, 112) enciphered), 512 bytes of
// voice data and voice data in ".dpm" form whose tail is erased or not.
class LinkerRun : public ::testing::Test {
  protected:
    void SetUp() override {
        rom_ = support::PatternRom(kTemplateRom, support::MakeSysInfo(44, 0x64));
        support::WriteFileBytes(
            dir_ / "t.pgm",
            support::BuildImage({"Qelo3k10", kTemplateHeaderOffset, rom_, 48, 112}));
        voice_ = support::PatternRom(512, {});
        support::WriteFileBytes(dir_ / "v.bin", voice_);
        std::vector<uint8_t> dpm(100, 0x11);
        dpm.resize(300, 0xFF);
        support::WriteFileBytes(dir_ / "erased.dpm", dpm);
        dpm[250] = 0x00;
        support::WriteFileBytes(dir_ / "dirty.dpm", dpm);
    }
    support::ProgramRun Link(const std::string& script, std::vector<std::string> args = {}) {
        WriteText(dir_ / "s.lns", script);
        args.insert(args.begin(), "s.lns");
        return support::RunProgram(support::DistTool("qelgen"), args, dir_.path());
    }
    bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }
    std::vector<uint8_t> Image(const std::string& name) const { return ReadFileBytes(dir_ / name); }

    support::TempDir dir_;
    std::vector<uint8_t> rom_, voice_;
};

// The text after the banner and the opening line, without the closing time line.
std::string Body(const std::string& out) {
    std::string body = out;
    if (body.rfind(kBanner + kOpened, 0) == 0) body.erase(0, kBanner.size() + kOpened.size());
    return body;
}

// The body without its closing time line, which must be there: ctime's text ("Thu Dec 17
// 11:46:11 2026"), its own newline and one more.
std::string WithoutTimeLine(const std::string& body) {
    static const std::regex timeLine(
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n\n$");
    std::smatch m;
    if (!std::regex_search(body, m, timeLine)) {
        ADD_FAILURE() << "no time line at the end of:\n" << body;
        return body;
    }
    return body.substr(0, static_cast<size_t>(m.position(0)));
}

TEST_F(LinkerRun, FailuresGiveTheirMessagesAndDeleteTheImages) {
    const struct {
        const char* name;
        std::string script;
        int exit;
        std::string body;
    } cases[] = {
        {"blank before the argument", "%OutFile@ =\"o.dat\"\n", -4,
         "Unknow output filename\nError on link-script at line 1.\n\n"},
        {"percent sign alone", "; first\n%\n", -3, "Unknow script at line 2.\n\n"},
        {"percent sign and Out", "%Out\n", -3, "Unknow script at line 1.\n\n"},
        {"unknown command with images open", "%OutFile@=\"o.dat\"\n%DupFile@=\"d.dat\"\n%Bogus@\n",
         -3,
         "Succ open output file      <o.dat>.\nSucc open duplicate output <d.dat>.\nUnknow script "
         "at line 3.\n\n"},
        {"parameter before the start of the file",
         "%OutFile@=\"o.dat\"\n%SetParm@=\"[FFFFFFF0]=5\"\n", -4,
         "Succ open output file      <o.dat>.\nError on link-script at line 2.\n\n"},
        {"parameter beyond the chips' address space",
         "%OutFile@=\"o.dat\"\n%SetParm@=\"[7FFFFFFF]=12\"\n", -4,
         "Succ open output file      <o.dat>.\nError on link-script at line 2.\n\n"},
        {"parameter one beyond the last chip address",
         "%OutFile@=\"o.dat\"\n%SetParm@=\"[1000000]=12\"\n", -4,
         "Succ open output file      <o.dat>.\nError on link-script at line 2.\n\n"},
        {"copy to beyond the chips' address space",
         "%OutFile@=\"o.dat\"\n%AddFile@=\"v.bin\"\n%InfoDup@=\"[0:3]->[7FFFFF00:7FFFFF03]\"\n", -4,
         "Succ open output file      <o.dat>.\nAppend file .............. <v.bin>.\n"
         "Error on link-script at line 3.\n\n"},
        {"empty output name", "%OutFile@=\"\"\n", -4,
         "Unknow output filename\nError on link-script at line 1.\n\n"},
        {"equals and one quote", "%OutFile@=\"\n", -4,
         "Unknow output filename\nError on link-script at line 1.\n\n"},
        {"duplicate without quotes", "%DupFile@=d.dat\n", -4,
         "Unknow Duplicate output filename =d.dat\nError on link-script at line 1.\n\n"},
        {"output in a missing folder", "%OutFile@=\"no/o.dat\"\n", -4,
         "Err: Open output file      <no/o.dat>.\nError on link-script at line 1.\n\n"},
        {"append before any output", "%DupFile@=\"d.dat\"\n%AddFile@=\"t.pgm\"\n", -4,
         "Succ open duplicate output <d.dat>.\nThere is no output.\nError on link-script at line "
         "2.\n\n"},
        {"missing input", "%OutFile@=\"o.dat\"\n%AddFile@=\"none.bin\"\n", -4,
         "Succ open output file      <o.dat>.\ninput file open error.\nError on link-script at "
         "line 2.\n\n"},
        {"input without a name", "%OutFile@=\"o.dat\"\n%AddFile@=none.bin\n", -4,
         "Succ open output file      <o.dat>.\nUnknow input filename\nError on link-script at line "
         "2.\n\n"},
        {"G in the ROM size", "%OutFile@=\"o.dat\"\n%RomSize@=\"80G0\"\n", -4,
         "Succ open output file      <o.dat>.\nError on link-script at line 2.\n\n"},
        {"parameter without ]=", "%OutFile@=\"o.dat\"\n%SetParm@=\"[10:5\"\n", -4,
         "Succ open output file      <o.dat>.\nError on link-script at line 2.\n\n"},
        {"copy of 1026 bytes", "%OutFile@=\"o.dat\"\n%InfoDup@=\"[0:401]->[500:901]\"\n", -4,
         "Succ open output file      <o.dat>.\nError on link-script at line 2.\n\n"},
        {"copy ranges of unequal length",
         "%OutFile@=\"o.dat\"\n%AddFile@=\"v.bin\"\n%InfoDup@=\"[0:3]->[10:14]\"\n", -4,
         "Succ open output file      <o.dat>.\nAppend file .............. <v.bin>.\n"
         "Error on link-script at line 3.\n\n"},
        {"copy beyond the end", "%OutFile@=\"o.dat\"\n%InfoDup@=\"[0:3]->[10:13]\"\n", -4,
         "Succ open output file      <o.dat>.\nError on link-script at line 2.\n\n"},
        {"check sum of no image",
         "%OutFile@=\"o.dat\"\n%AddFile@=\"v.bin\"\n%CheckSum@=\"generate\"\n", -4,
         "Succ open output file      <o.dat>.\nAppend file .............. <v.bin>.\n"
         "Error QEL file !!\n\nError on link-script at line 3.\n\n"},
        {"check sum word with a tail", "%OutFile@=\"o.dat\"\n%CheckSum@=\"Generate\" \n", -4,
         "Succ open output file      <o.dat>.\nError on link-script at line 2.\n\n"},
        {"check sum without an image", "%CheckSum@=\"Generate\"\n", -4,
         "Error on link-script at line 1.\n\n"},
    };
    for (const auto& c : cases) {
        const auto run = Link(c.script + "%DupFile@=\"d2.dat\"\n", {"log.txt"});
        EXPECT_EQ(run.exitCode, c.exit) << c.name;
        EXPECT_EQ(Body(run.out), c.body) << c.name;
        EXPECT_EQ(ReadText(dir_ / "log.txt"), run.out) << c.name;
        EXPECT_FALSE(Exists("o.dat")) << c.name;
        EXPECT_FALSE(Exists("d.dat")) << c.name;
        fs::remove(dir_ / "log.txt");
    }
}

TEST_F(LinkerRun, UsageAndScriptErrors) {
    auto usage = support::RunProgram(support::DistTool("qelgen"), {}, dir_.path());
    EXPECT_EQ(usage.exitCode, -1);
    EXPECT_EQ(usage.out, "Usage: " + support::DistTool("qelgen") +
                             " link-script(*.lns) [log-fname] [+Warning]\n\n");
    usage = support::RunProgram(support::DistTool("qelgen"), {"a", "b", "c", "d"}, dir_.path());
    EXPECT_EQ(usage.exitCode, -1);

    const auto missing =
        support::RunProgram(support::DistTool("qelgen"), {"none.lns", "log.txt"}, dir_.path());
    EXPECT_EQ(missing.exitCode, -2);
    EXPECT_EQ(missing.out, kBanner + "Err: open link-script      <none.lns>.\n\n");
    EXPECT_EQ(ReadText(dir_ / "log.txt"), missing.out);
}

TEST_F(LinkerRun, EmptyScriptCreatesNothing) {
    const auto run = Link("");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(WithoutTimeLine(run.out), kBanner + kOpened);
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "s.lns" || name == "t.pgm" || name == "v.bin" ||
                    name.find(".dpm") != std::string::npos)
            << name;
    }
}

TEST_F(LinkerRun, EmptyDuplicateNameMeansNoDuplicate) {
    const auto run = Link("%OutFile@=\"o.dat\"\n%DupFile@=\"\"\n%AddFile@=\"v.bin\"\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(WithoutTimeLine(Body(run.out)),
              "Succ open output file      <o.dat>.\nAppend file .............. <v.bin>.\n");
    EXPECT_EQ(Image("o.dat"), voice_);
}

TEST_F(LinkerRun, LogsAppend) {
    Link("", {"log.txt"});
    Link("", {"log.txt"});
    const auto log = ReadText(dir_ / "log.txt");
    EXPECT_NE(log.find(kBanner), log.rfind(kBanner));
}

TEST_F(LinkerRun, FullScriptBuildsImageDuplicateAndCheckSum) {
    const auto run = Link(
        "; a comment\r\n"
        "%outfile@=\"o.dat\"\r\n"
        "%DupFile@=\"d.dat\"\r\n"
        "%RomSize@=\"1000\"\r\n"
        "%AddFile@=\"t.pgm\"\r\n"
        "%AddFile@=\"v.bin\"\r\n"
        "%SetParm@=\"[7F]=1A5\"\r\n"
        "%RomCopy@=\"[C8:CB]->[D0:D3]\"\r\n"
        "%InfoDup@=\"[20:21][120:121]\"\r\n"
        "%CheckSum@=\"Generate\"\r\n",
        {"log.txt", "+W"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(
        WithoutTimeLine(Body(run.out)),
        "Succ open output file      <o.dat>.\n"
        "Succ open duplicate output <d.dat>.\n"
        "Setting Variable RomSize = 1000 (Hex)\n"
        "Setting Variable MaxSize = 1040 (Hex) {Header+Rom}\n"
        "Append file .............. <t.pgm>.\n"
        "Append file .............. <v.bin>.\n"
        "SetParameter               [00007f] = a5 with header offset 40h.\n"
        "Information Duplication    [C8:CB] -> [D0:D3] with header offset 40h.\n"
        "Information Duplication    [20:21] -> [120:121] with header offset 0h.\n"
        "System Information Level II define frequency Adj to 10.0 MHz.\n"
        "System Information CheckSum     = " +
            [&] {
                // Expected: the plain ROM with the same edits, over 0x1000 bytes.
                auto plain = rom_;
                plain.insert(plain.end(), voice_.begin(), voice_.end());
                plain[0x7F] = 0xA5;
                std::copy(plain.begin() + 0xC8, plain.begin() + 0xCC, plain.begin() + 0xD0);
                plain[0xE0] = 'Q';  // header text copied by file offset
                plain[0xE1] = 'e';
                char text[8];
                std::snprintf(text, sizeof text, "%4X", support::ExpectedCheckSum(plain, 0x1000));
                return std::string(text);
            }() +
            " (Hex).\n");
    // The log holds every line but the frequency line, which goes to standard output only.
    std::string expectedLog = run.out;
    const std::string freq = "System Information Level II define frequency Adj to 10.0 MHz.\n";
    expectedLog.erase(expectedLog.find(freq), freq.size());
    EXPECT_EQ(ReadText(dir_ / "log.txt"), expectedLog);
    EXPECT_EQ(Image("o.dat"), Image("d.dat"));
    EXPECT_EQ(Image("o.dat").size(), kTemplateHeaderOffset + kTemplateRom + voice_.size());
    const auto check =
        support::RunProgram(support::DistTool("qelchk"), {"o.dat", "1000"}, dir_.path());
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST_F(LinkerRun, SetParmBeforeAnyAppendAddressesFileOffsets) {
    ASSERT_EQ(Link("%OutFile@=\"o.dat\"\n%SetParm@=\"[2]=7E\"\n%AddFile@=\"v.bin\"\n").exitCode, 0);
    const auto image = Image("o.dat");
    // The byte lands at offset 2; the write position stays at the old end, so the append
    // starts at offset 0 and overwrites it.
    EXPECT_EQ(image, voice_);
}

TEST_F(LinkerRun, LastChipAddressTakesAParameter) {
    ASSERT_EQ(Link("%OutFile@=\"o.dat\"\n%SetParm@=\"[FFFFFF]=7E\"\n").exitCode, 0);
    EXPECT_EQ(fs::file_size(dir_ / "o.dat"), 0x1000000u);
}

// Only regular files are scripts and inputs: a folder reads as an empty script, and a FIFO
// blocks the open or, opened for writing too, never ends. Each is refused at once, with the
// fixed message and the reason on standard error.
TEST_F(LinkerRun, ScriptsAndInputsThatAreNoRegularFiles) {
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* what;
    } cases[] = {
        {"folder", "is a directory"},
        {"fifo", "is a FIFO, not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
    };
    const std::string qelgen = support::DistTool("qelgen");
    for (const auto& c : cases) {
        const auto script = support::RunProgram(qelgen, {c.name}, dir_.path(), 10000);
        EXPECT_EQ(script.exitCode, -2) << c.name;
        EXPECT_EQ(script.out, kBanner + "Err: open link-script      <" + c.name + ">.\n\n");
        EXPECT_EQ(script.err, std::string("qelgen: ") + c.name + " " + c.what + "\n");

        WriteText(dir_ / "s.lns",
                  std::string("%OutFile@=\"o.dat\"\n%AddFile@=\"") + c.name + "\"\n");
        const auto input = support::RunProgram(qelgen, {"s.lns"}, dir_.path(), 10000);
        EXPECT_EQ(input.exitCode, -4) << c.name;
        EXPECT_EQ(Body(input.out),
                  "Succ open output file      <o.dat>.\ninput file open error.\n"
                  "Error on link-script at line 2.\n\n");
        EXPECT_EQ(input.err, std::string("qelgen: ") + c.name + " " + c.what + "\n");
        EXPECT_FALSE(Exists("o.dat"));
    }
}

// A script whose reading fails after its first line: the run fails at the line it could not
// read, and the image made so far is removed.
TEST_F(LinkerRun, ReadErrorInTheScriptFailsTheRun) {
    struct Source {
        std::string text;
        bool served = false;
    } source{"%OutFile@=\"o.dat\"\n"};
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buf, size_t size) -> ssize_t {
        auto* s = static_cast<Source*>(cookie);
        if (s->served) {
            errno = EIO;
            return -1;
        }
        s->served = true;
        const size_t n = std::min(size, s->text.size());
        std::memcpy(buf, s->text.data(), n);
        return static_cast<ssize_t>(n);
    };
    std::FILE* script = ::fopencookie(&source, "r", io);
    ASSERT_NE(script, nullptr);
    const auto cwd = fs::current_path();
    fs::current_path(dir_.path());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int exit = Linker([] { return std::nullopt; }).RunScript(script, "s.lns");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    std::fclose(script);
    fs::current_path(cwd);
    EXPECT_EQ(exit, -4);
    EXPECT_EQ(out, "Succ open output file      <o.dat>.\nError on link-script at line 2.\n\n");
    EXPECT_EQ(err, "qelgen: cannot read s.lns: Input/output error\n");
    EXPECT_FALSE(Exists("o.dat"));
}

TEST_F(LinkerRun, CopyOf1025BytesIsTheLargest) {
    const std::string head =
        "%OutFile@=\"o.dat\"\n%AddFile@=\"v.bin\"\n%AddFile@=\"v.bin\"\n%AddFile@=\"v.bin\"\n";
    ASSERT_EQ(Link(head + "%InfoDup@=\"[0:400]->[401:801]\"\n").exitCode, 0);
    const auto image = Image("o.dat");
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x401, image.begin() + 0x401));
    EXPECT_EQ(Link(head + "%InfoDup@=\"[0:401]->[402:803]\"\n").exitCode, -4);
}

TEST_F(LinkerRun, WithoutRomSizeTheSumCoversTheWholeFile) {
    ASSERT_EQ(Link("%OutFile@=\"o.dat\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n%CheckSum@="
                   "\"Generate\"\n")
                  .exitCode,
              0);
    auto plain = rom_;
    plain.insert(plain.end(), voice_.begin(), voice_.end());
    const auto image = Image("o.dat");
    const size_t at = kTemplateHeaderOffset + 44 - 2;
    EXPECT_EQ(image[at] | (image[at + 1] << 8),
              support::ExpectedCheckSum(plain, static_cast<uint32_t>(plain.size())));
}

TEST_F(LinkerRun, ScriptWithoutCheckSumKeepsTheTemplatesField) {
    ASSERT_EQ(Link("%OutFile@=\"o.dat\"\n%AddFile@=\"t.pgm\"\n").exitCode, 0);
    EXPECT_EQ(Image("o.dat"), Image("t.pgm"));
}

// What standard error shows when an input is cut at the ROM size and no terminal can answer.
std::string TruncationAskedNo(const std::string& file, const std::string& address) {
    return "Append file .............. <" + file +
           ">.\n       Warning: Voice Too Long, Truncate from addr " + address +
           ".\n"
           "       Do you want to continue  (Press: Y=Yes / others=No)? _ \n"
           "       No terminal to answer the question: taken as No.\n";
}

TEST_F(LinkerRun, TruncationOutcomes) {
    const std::string head = "%OutFile@=\"o.dat\"\n%DupFile@=\"d.dat\"\n%RomSize@=\"";
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> args;
        int exit;
        size_t imageSize;  // 0: no image is left
        std::string lastLines;
        std::string err;  // the whole of standard error
    } cases[] = {
        {"ends exactly at the limit",
         head + "2C8\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n",
         {},
         0,
         64 + 0x2C8,
         "Append file .............. <v.bin>.\n",
         ""},
        // 0x200 + 0x40 header: 200 template bytes, then 0x138 of v.bin; the cut is at 0x138.
        {"second input cut, no terminal",
         head + "200\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n",
         {},
         -4,
         0,
         "Error on link-script at line 5.\n\n",
         TruncationAskedNo("v.bin", "138h")},
        {"second input cut, warnings off",
         head + "200\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n",
         {"-w"},
         0,
         0x240,
         "Append file .............. <v.bin>.\n",
         ""},
        {"erased .dpm tail",
         head + "12C\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"erased.dpm\"\n",
         {},
         0,
         64 + 0x12C,
         "Append file .............. <erased.dpm>.\n       Note: Truncate from addr 64h.(All data "
         "are 0xff)\n",
         ""},
        {"dirty .dpm tail",
         head + "12C\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"dirty.dpm\"\n",
         {},
         -4,
         0,
         "Error on link-script at line 5.\n\n",
         TruncationAskedNo("dirty.dpm", "64h")},
        {"empty ROM size: only the header",
         head + "\"\n%AddFile@=\"t.pgm\"\n",
         {"-Warning"},
         0,
         64,
         "Append file .............. <t.pgm>.\n",
         ""},
    };
    for (const auto& c : cases) {
        auto run = Link(c.script, c.args);
        EXPECT_EQ(run.exitCode, c.exit) << c.name;
        const auto body = c.exit == 0 ? WithoutTimeLine(run.out) : run.out;
        EXPECT_EQ(body.substr(body.size() - std::min(body.size(), c.lastLines.size())), c.lastLines)
            << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(Exists("o.dat"), c.imageSize != 0) << c.name;
        EXPECT_EQ(Exists("d.dat"), c.imageSize != 0) << c.name;
        if (c.imageSize) {
            EXPECT_EQ(Image("o.dat").size(), c.imageSize) << c.name;
        }
    }
}

TEST_F(LinkerRun, TruncationWarningGoesToLogAndStandardErrorAndAnswersNoWithoutTerminal) {
    const auto run =
        Link("%OutFile@=\"o.dat\"\n%RomSize@=\"200\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n",
             {"log.txt"});
    EXPECT_EQ(run.exitCode, -4);
    const std::string warning =
        "Append file .............. <v.bin>.\n"
        "       Warning: Voice Too Long, Truncate from addr 138h.\n";
    const std::string prompt = "       Do you want to continue  (Press: Y=Yes / others=No)? _ \n";
    const std::string noTerminal = "       No terminal to answer the question: taken as No.\n";
    EXPECT_EQ(run.err, warning + prompt + noTerminal);
    EXPECT_EQ(run.out.find("Warning"), std::string::npos);
    EXPECT_EQ(run.out.find("<v.bin>"), std::string::npos);
    const auto log = ReadText(dir_ / "log.txt");
    EXPECT_NE(log.find(warning + noTerminal + "Error on link-script at line 4.\n\n"),
              std::string::npos)
        << log;
}

// The prompt answered through the key seam, as a user at a terminal would.
TEST_F(LinkerRun, PromptAnswers) {
    const struct {
        std::optional<int> key;
        int exit;
    } cases[] = {{'Y', 0}, {'y', 0}, {'n', -4}, {0, -4}, {'\r', -4}, {std::nullopt, -4}};
    const auto cwd = fs::current_path();
    fs::current_path(dir_.path());
    WriteText("s.lns",
              "%OutFile@=\"o.dat\"\n%RomSize@=\"200\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n");
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Linker linker([&] { return c.key; });
        const char* argv[] = {"qelgen", "s.lns"};
        const int exit = linker.Run(2, argv);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(exit, c.exit) << "key " << c.key.value_or(-1);
        EXPECT_EQ(fs::exists("o.dat"), c.exit == 0);
        if (c.exit == 0) {
            EXPECT_EQ(fs::file_size("o.dat"), 0x240u);
        }
        fs::remove("o.dat");
    }
    fs::current_path(cwd);
}

TEST_F(LinkerRun, ReadOnlyInputIsRefusedAndEarlierOutputKept) {
    const std::string readOnly = support::ReadOnlyFile(dir_ / "v.bin");
    if (readOnly.empty()) GTEST_SKIP() << "no file here refuses writing to this user";
    const auto run =
        Link("%OutFile@=\"first.dat\"\n%AddFile@=\"t.pgm\"\n%OutFile@=\"o.dat\"\n%AddFile@=\"" +
             readOnly + "\"\n");
    EXPECT_EQ(run.exitCode, -4);
    EXPECT_NE(run.out.find("input file open error.\n"), std::string::npos);
    EXPECT_TRUE(Exists("first.dat"));
    EXPECT_FALSE(Exists("o.dat"));
}

TEST_F(LinkerRun, FailedWritesFailTheRunInsteadOfLeavingAShortImage) {
    // A file size limit of 2 KiB stands in for a full disk.
    if (!FileSizeLimitCanBeSet(dir_.path())) GTEST_SKIP() << "no file size limit can be set here";
    WriteText(
        dir_ / "s.lns",
        "%OutFile@=\"o.dat\"\n%DupFile@=\"d.dat\"\n%AddFile@=\"v.bin\"\n"
        "%AddFile@=\"v.bin\"\n%AddFile@=\"v.bin\"\n%AddFile@=\"v.bin\"\n%AddFile@=\"v.bin\"\n");
    const auto run = support::RunProgram(
        "/bin/sh", {"-c", UnderFileSizeLimit(2048, "\"$0\" s.lns"), support::DistTool("qelgen")},
        dir_.path());
    EXPECT_EQ(run.exitCode, -4);
    EXPECT_NE(run.err.find("qelgen: cannot write o.dat: File too large"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("Error on link-script at line"), std::string::npos);
    EXPECT_FALSE(Exists("o.dat"));
    EXPECT_FALSE(Exists("d.dat"));
}

// Each write, flush, seek and close of the output and of the duplicate that fails on a full disk
// fails the run at the line of its command, with the reason, and removes both images. Before, a
// duplicate that failed at the seek of "SetParm@" (or a copy, or when a later duplicate replaced
// it) was left short and the run ended with 0.
TEST_F(LinkerRun, FailedWritesToEitherImageFailTheRunAndRemoveBoth) {
    const FullDisk disk = FindFullDisk(dir_.path());
    if (disk == FullDisk::None) GTEST_SKIP() << kNoFullDisk;
    support::WriteFileBytes(dir_ / "big.bin", support::PatternRom(5000, {}));
    const std::string head = "%RomSize@=\"2000\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"big.bin\"\n";
    const struct {
        const char* name;
        std::string script;
        bool tmpfsOnly;  // the other image, elsewhere, must not fail first
        int line;
        const char* failed;
    } cases[] = {
        {"duplicate at the first parameter byte",
         "%OutFile@=\"o.dat\"\n%DupFile@=\"full/d.dat\"\n" + head +
             "%SetParm@=\"[5]=1\"\n%SetParm@=\"[6]=2\"\n%CheckSum@=\"Generate\"\n",
         true, 6, "full/d.dat"},
        {"duplicate at a copy",
         "%OutFile@=\"o.dat\"\n%DupFile@=\"full/d.dat\"\n" + head + "%RomCopy@=\"[0:3]->[8:B]\"\n",
         true, 6, "full/d.dat"},
        {"duplicate replaced by another",
         "%OutFile@=\"o.dat\"\n%DupFile@=\"full/d.dat\"\n" + head + "%DupFile@=\"full/e.dat\"\n",
         true, 6, "full/d.dat"},
        {"duplicate closed at the end", "%OutFile@=\"o.dat\"\n%DupFile@=\"full/d.dat\"\n" + head,
         true, 5, "full/d.dat"},
        {"the image itself", "%OutFile@=\"full/o.dat\"\n%DupFile@=\"d.dat\"\n" + head, false, 5,
         "full/o.dat"},
    };
    const std::string reason = FullDiskReason(disk);
    const std::string qelgen = support::DistTool("qelgen");
    std::string skipped;
    for (const auto& c : cases) {
        if (c.tmpfsOnly && !OnTmpfs(disk)) {
            skipped += std::string("\n  ") + c.name;
            continue;
        }
        WriteText(dir_ / "s.lns", c.script);
        const auto run = RunOnFullDisk(disk, dir_.path(), qelgen, {"s.lns"});
        EXPECT_EQ(run.exitCode, -4) << c.name;
        const std::string lineMessage =
            "Error on link-script at line " + std::to_string(c.line) + ".\n\n";
        EXPECT_TRUE(EndsWith(Body(run.out), lineMessage)) << c.name << ":\n" << run.out;
        EXPECT_EQ(run.err, "qelgen: cannot write " + std::string(c.failed) + ": " + reason + "\n")
            << c.name;
        std::string listing = ReadText(dir_ / "listing");
        if (listing.rfind("filler\n", 0) == 0) listing.erase(0, 7);
        EXPECT_EQ(listing, "") << c.name;
        EXPECT_FALSE(Exists("o.dat")) << c.name;
        EXPECT_FALSE(Exists("d.dat")) << c.name;
    }
    if (!skipped.empty())
        GTEST_SKIP() << "no tmpfs can be mounted here for these cases:" << skipped;
}

// A device, a FIFO or a folder named as the output or the duplicate is refused before a byte
// reaches it, as a file that cannot be created, and is still there afterwards; a FIFO does not
// block the run. Before, the device took the writes and was then deleted with the images.
TEST_F(LinkerRun, ImagesThatAreNoRegularFilesAreRefusedAndKept) {
    QELO_WHERE_DEVICE_NODES_CAN_BE_MADE();
    support::SpecialNodes nodes;
    const std::string name = "node";
    const std::string qelgen = support::DistTool("qelgen");
    for (const support::NodeKind& k : support::kNodeKinds) {
        SCOPED_TRACE(k.name);
        // The device node is the system's full device: every write fails with a full disk.
        ASSERT_TRUE(nodes.Make(dir_ / name, k)) << std::strerror(errno);
        const struct {
            std::string script;
            std::string body;
        } roles[] = {
            {"%OutFile@=\"" + name + "\"\n%AddFile@=\"v.bin\"\n",
             "Err: Open output file      <" + name + ">.\nError on link-script at line 1.\n\n"},
            {"%OutFile@=\"o.dat\"\n%DupFile@=\"" + name + "\"\n%AddFile@=\"v.bin\"\n",
             "Succ open output file      <o.dat>.\nErr: Open duplicate output <" + name +
                 ">.\nError on link-script at line 2.\n\n"},
        };
        for (const auto& r : roles) {
            WriteText(dir_ / "s.lns", r.script);
            const auto run = support::RunProgram(qelgen, {"s.lns"}, dir_.path(), 10000);
            EXPECT_EQ(run.exitCode, -4) << r.script;
            EXPECT_EQ(Body(run.out), r.body) << r.script;
            EXPECT_EQ(run.err, "qelgen: " + name + " " + k.why + "\n") << r.script;
            EXPECT_TRUE(support::IsNode(dir_ / name, k)) << r.script;
            EXPECT_FALSE(Exists("o.dat")) << r.script;
        }
    }
}

// A failed run deletes only the image it made: a node put in the image's place meanwhile (here
// while the truncation prompt waits) stays.
TEST_F(LinkerRun, FailedRunLeavesANodePutInTheImagesPlace) {
    const std::string out = dir_ / "o.dat";
    WriteText(dir_ / "s.lns", "%OutFile@=\"" + out + "\"\n%RomSize@=\"10\"\n%AddFile@=\"" +
                                  (dir_ / "t.pgm") + "\"\n");
    Linker linker([&]() -> std::optional<int> {
        fs::remove(out);
        EXPECT_EQ(::mkfifo(out.c_str(), 0600), 0);
        return 'n';
    });
    const std::string script = dir_ / "s.lns";
    const char* const argv[] = {"qelgen", script.c_str()};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int exit = linker.Run(2, argv);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit, -4);
    EXPECT_EQ(fs::symlink_status(out).type(), fs::file_type::fifo);
}

TEST_F(LinkerRun, LaterLogNameWinsAndWarningSwitchesCombine) {
    const auto run =
        Link("%OutFile@=\"o.dat\"\n%RomSize@=\"200\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n",
             {"a.log", "b.log"});
    EXPECT_EQ(run.exitCode, -4);
    EXPECT_FALSE(Exists("a.log"));
    EXPECT_TRUE(Exists("b.log"));
    const auto quiet =
        Link("%OutFile@=\"o.dat\"\n%RomSize@=\"200\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n",
             {"+W", "-warning"});
    EXPECT_EQ(quiet.exitCode, 0);
}

// One file in two roles, whatever names lead to it: an input that the run writes (the image, the
// duplicate, the log) is refused as an input that cannot be opened, and an image that is the log
// or the link script as an image that cannot be created, each with the reason on standard error.
// Before, each run ended with 0 and an image holding the template twice or log text, or a
// template with the log appended. The image and the duplicate may still be one file.
TEST_F(LinkerRun, OneFileInTwoRolesIsRefused) {
    const auto templ = Image("t.pgm");
    const std::string add = "%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string script;
        int exit;
        std::string lastLines;
        std::string err;
        const char* kept;  // a file that must come out as it went in
    } cases[] = {
        {"input that is the image",
         {},
         "%OutFile@=\"o.dat\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"o.dat\"\n",
         -4,
         "input file open error.\nError on link-script at line 3.\n\n",
         "qelgen: cannot read o.dat: it is the image being written\n",
         "t.pgm"},
        {"input that is the image by a symbolic link",
         {},
         "%OutFile@=\"o.dat\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"o-link.dat\"\n",
         -4,
         "input file open error.\nError on link-script at line 3.\n\n",
         "qelgen: cannot read o-link.dat: it is the image being written\n",
         "t.pgm"},
        {"input that is the duplicate",
         {},
         "%OutFile@=\"o.dat\"\n%DupFile@=\"new-d.dat\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"new-d."
         "dat\"\n",
         -4,
         "input file open error.\nError on link-script at line 4.\n\n",
         "qelgen: cannot read new-d.dat: it is the duplicate being written\n",
         "t.pgm"},
        // An input that already is there is known before the duplicate is made.
        {"duplicate that is a later input by a hard link",
         {},
         "%OutFile@=\"o.dat\"\n%DupFile@=\"d.dat\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"d-hard."
         "dat\"\n",
         -4,
         "Err: Open duplicate output <d.dat>.\nError on link-script at line 2.\n\n",
         "qelgen: cannot write d.dat: it is an input of the link script\n",
         "d.dat"},
        // The log's lines would change the file before its line is read: the log is left out
        // from the start, and the line still fails.
        {"input that is the log",
         {"v.bin"},
         "%OutFile@=\"o.dat\"\n" + add,
         -4,
         "input file open error.\nError on link-script at line 3.\n\n",
         "qelgen: cannot write the log v.bin: it is an input of the link script\n"
         "qelgen: cannot read v.bin: it is the log\n",
         "v.bin"},
        {"program template that is the log",
         {"t.pgm"},
         "%OutFile@=\"o.dat\"\n" + add,
         -4,
         "input file open error.\nError on link-script at line 2.\n\n",
         "qelgen: cannot write the log t.pgm: it is an input of the link script\n"
         "qelgen: cannot read t.pgm: it is the log\n",
         "t.pgm"},
        {"image that is the log",
         {"out.dat"},
         "%OutFile@=\"out.dat\"\n" + add,
         -4,
         "Err: Open output file      <out.dat>.\nError on link-script at line 1.\n\n",
         "qelgen: cannot write the log out.dat: it is an image of the link script\n"
         "qelgen: cannot write out.dat: it is the log\n",
         "out.dat"},
        {"duplicate that is the log",
         {"out.dat"},
         "%OutFile@=\"o.dat\"\n%DupFile@=\"out.dat\"\n" + add,
         -4,
         "Err: Open duplicate output <out.dat>.\nError on link-script at line 2.\n\n",
         "qelgen: cannot write the log out.dat: it is an image of the link script\n"
         "qelgen: cannot write out.dat: it is the log\n",
         "out.dat"},
        {"image that is the link script",
         {},
         "%OutFile@=\"s.lns\"\n" + add,
         -4,
         "Err: Open output file      <s.lns>.\nError on link-script at line 1.\n\n",
         "qelgen: cannot write s.lns: it is the link script\n",
         "s.lns"},
        {"log that is the link script: the run goes on without it",
         {"s.lns"},
         "%OutFile@=\"o.dat\"\n" + add,
         0,
         "Append file .............. <v.bin>.\n",
         "qelgen: cannot write the log s.lns: it is the link script\n",
         "s.lns"},
        {"image and duplicate one file",
         {},
         "%OutFile@=\"o.dat\"\n%DupFile@=\"o.dat\"\n" + add,
         0,
         "Append file .............. <v.bin>.\n",
         "",
         "t.pgm"},
    };
    for (const auto& c : cases) {
        for (const char* name :
             {"o.dat", "d.dat", "new-d.dat", "out.dat", "o-link.dat", "d-hard.dat"})
            fs::remove(dir_ / name);
        support::WriteFileBytes(dir_ / "t.pgm", templ);
        support::WriteFileBytes(dir_ / "v.bin", voice_);
        support::WriteFileBytes(dir_ / "d.dat", {1, 2, 3});
        fs::create_hard_link(dir_ / "d.dat", dir_ / "d-hard.dat");
        fs::create_symlink("o.dat", dir_ / "o-link.dat");
        WriteText(dir_ / "s.lns", c.script);
        WriteText(dir_ / "out.dat", "an older image\n");
        const auto kept = Image(c.kept);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "s.lns");
        const auto run = support::RunProgram(support::DistTool("qelgen"), args, dir_.path());
        EXPECT_EQ(run.exitCode, c.exit) << c.name;
        EXPECT_TRUE(EndsWith(c.exit == 0 ? WithoutTimeLine(run.out) : run.out, c.lastLines))
            << c.name << ":\n"
            << run.out;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(Image(c.kept), kept) << c.name;
        if (c.exit == 0) {
            auto expected = templ;
            expected.insert(expected.end(), voice_.begin(), voice_.end());
            EXPECT_EQ(Image("o.dat"), expected) << c.name;
        } else {
            EXPECT_FALSE(Exists("o.dat")) << c.name;
        }
    }
}

// A failed run removes the image that it created or truncated where a symbolic link leads, also
// through a dangling link, and leaves the link; the same for the duplicate. Before, the link went
// and the half-written file stayed.
TEST_F(LinkerRun, FailedRunRemovesTheFileALinkLeadsToAndKeepsTheLink) {
    fs::create_directory(dir_ / "store");
    const struct {
        const char* name;
        std::string failure;
        int exit;
    } failures[] = {
        {"missing input", "%AddFile@=\"none.bin\"\n", -4},
        {"unknown command", "%Bogus@\n", -3},
    };
    for (const bool dangling : {false, true}) {
        for (const char* role : {"OutFile@", "DupFile@"}) {
            for (const auto& f : failures) {
                const std::string what =
                    std::string(role) + (dangling ? " dangling, " : ", ") + f.name;
                fs::remove(dir_ / "link.dat");
                fs::remove(dir_ / "store/real.dat");
                if (!dangling) WriteText(dir_ / "store/real.dat", "old content");
                fs::create_symlink("store/real.dat", dir_ / "link.dat");
                const std::string images = std::string(role) == "OutFile@"
                                               ? "%OutFile@=\"link.dat\"\n"
                                               : "%OutFile@=\"o.dat\"\n%DupFile@=\"link.dat\"\n";
                const auto run = Link(images + "%AddFile@=\"t.pgm\"\n" + f.failure);
                EXPECT_EQ(run.exitCode, f.exit) << what;
                EXPECT_EQ(fs::symlink_status(dir_ / "link.dat").type(), fs::file_type::symlink)
                    << what;
                EXPECT_FALSE(fs::exists(dir_ / "store/real.dat")) << what;
                EXPECT_FALSE(Exists("o.dat")) << what;
            }
        }
    }
}

// A read that fails is no end of the input: the run fails at the command's line with the message
// of a file that cannot be opened, the reason goes to standard error and the image is removed.
// Before, an input whose reads failed was appended as far as it was read, with exit 0, and a copy
// whose read failed said no reason.
TEST_F(LinkerRun, AFailedReadFailsTheRun) {
    // In the linker, this is the linker's own memory.
    if (!support::ReadsFailHere()) GTEST_SKIP() << "no file here whose reads fail";
    const std::string mem = support::kFailingReads;
    const std::string failed = "qelgen: cannot read " + mem + ": Input/output error\n";
    // An image that is this file cannot be removed either, and the run says so.
    const std::string unremoved = ::unlink(mem.c_str()) == 0
                                      ? ""
                                      : "qelgen: cannot remove the unfinished image " + mem + ": " +
                                            std::string(std::strerror(errno)) + "\n";
    const struct {
        const char* name;
        std::string script;
        std::string body;
        std::string err;
    } cases[] = {
        {"first input", "%OutFile@=\"o.dat\"\n%AddFile@=\"" + mem + "\"\n",
         "Succ open output file      <o.dat>.\ninput file open error.\n"
         "Error on link-script at line 2.\n\n",
         failed},
        {"later input", "%OutFile@=\"o.dat\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"" + mem + "\"\n",
         "Succ open output file      <o.dat>.\nAppend file .............. <t.pgm>.\n"
         "input file open error.\nError on link-script at line 3.\n\n",
         failed},
        {"copy within the image", "%OutFile@=\"" + mem + "\"\n%InfoDup@=\"[0:3]->[8:B]\"\n",
         "Succ open output file      <" + mem + ">.\nError on link-script at line 2.\n\n",
         failed + unremoved},
    };
    for (const auto& c : cases) {
        const auto run = Link(c.script, {"log.txt"});
        EXPECT_EQ(run.exitCode, -4) << c.name;
        EXPECT_EQ(Body(run.out), c.body) << c.name;
        EXPECT_EQ(ReadText(dir_ / "log.txt"), run.out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_FALSE(Exists("o.dat")) << c.name;
        fs::remove(dir_ / "log.txt");
    }
}

// A log that cannot be written keeps the exit code, since the log is not the result, and says so
// once on standard error; before, the log stopped in mid-line and nothing told.
TEST_F(LinkerRun, LogOnAFullDiskIsToldOnce) {
    const FullDisk disk = FindFullDisk(dir_.path());
    if (disk == FullDisk::None) GTEST_SKIP() << kNoFullDisk;
    WriteText(dir_ / "s.lns", "%OutFile@=\"o.dat\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n");
    const auto run = RunOnFullDisk(disk, dir_.path(), support::DistTool("qelgen"),
                                   {"s.lns", "full/log.txt"}, kFullLog);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "qelgen: cannot write the log full/log.txt: " + FullDiskReason(disk) + "\n");
    EXPECT_EQ(WithoutTimeLine(Body(run.out)),
              "Succ open output file      <o.dat>.\nAppend file .............. <t.pgm>.\n"
              "Append file .............. <v.bin>.\n");
    auto expected = Image("t.pgm");
    expected.insert(expected.end(), voice_.begin(), voice_.end());
    EXPECT_EQ(Image("o.dat"), expected);
}

// An image or a duplicate that is a file the script reads, by any line before or after its own and
// by any name (a hard or a symbolic link, /proc/self/cwd), is refused before it is truncated, as
// a file that cannot be created; every input comes out as it went in. Before, the input was
// truncated and then deleted with the failed run, and a duplicate over the template read before
// it ended with exit 0.
TEST_F(LinkerRun, ImageThatIsAnInputOfTheScriptIsRefusedBeforeItIsTruncated) {
    fs::create_hard_link(dir_ / "t.pgm", dir_ / "t-hard.pgm");
    fs::create_symlink("t.pgm", dir_ / "t-link.pgm");
    const bool procCwd = fs::exists("/proc/self/cwd");
    const auto templ = Image("t.pgm");
    const std::string add = "%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n";
    const struct {
        const char* name;
        std::string image;  // the name the image line gives
        std::string script;
        std::string lastLines;
        bool firstImageKept;  // an earlier image keeps what it has, as the failed run leaves it
    } cases[] = {
        {"image that a later line reads", "t.pgm", "%OutFile@=\"t.pgm\"\n" + add,
         "Err: Open output file      <t.pgm>.\nError on link-script at line 1.\n\n", false},
        {"by a hard link", "t-hard.pgm", "%OutFile@=\"t-hard.pgm\"\n" + add,
         "Err: Open output file      <t-hard.pgm>.\nError on link-script at line 1.\n\n", false},
        {"by a symbolic link", "t-link.pgm", "%OutFile@=\"t-link.pgm\"\n" + add,
         "Err: Open output file      <t-link.pgm>.\nError on link-script at line 1.\n\n", false},
        {"by /proc/self/cwd", "/proc/self/cwd/t.pgm", "%OutFile@=\"/proc/self/cwd/t.pgm\"\n" + add,
         "Err: Open output file      </proc/self/cwd/t.pgm>.\nError on link-script at line 1.\n\n",
         false},
        {"duplicate over the template read before it", "t.pgm",
         "%OutFile@=\"o.dat\"\n" + add + "%DupFile@=\"t.pgm\"\n",
         "Err: Open duplicate output <t.pgm>.\nError on link-script at line 4.\n\n", false},
        {"second image over the template read before it", "t.pgm",
         "%OutFile@=\"o.dat\"\n" + add + "%OutFile@=\"t.pgm\"\n",
         "Err: Open output file      <t.pgm>.\nError on link-script at line 4.\n\n", true},
        // The line after an unknown command is never run, but it names the user's input all
        // the same.
        {"input named after an unknown command", "v.bin",
         "%OutFile@=\"v.bin\"\n%Bogus@\n%AddFile@=\"v.bin\"\n",
         "Err: Open output file      <v.bin>.\nError on link-script at line 1.\n\n", false},
    };
    for (const auto& c : cases) {
        if (!procCwd && c.image.rfind("/proc/", 0) == 0) continue;
        fs::remove(dir_ / "o.dat");
        const auto run = Link(c.script, {"log.txt"});
        EXPECT_EQ(run.exitCode, -4) << c.name;
        EXPECT_TRUE(EndsWith(run.out, c.lastLines)) << c.name << ":\n" << run.out;
        EXPECT_EQ(ReadText(dir_ / "log.txt"), run.out) << c.name;
        EXPECT_EQ(run.err,
                  "qelgen: cannot write " + c.image + ": it is an input of the link script\n")
            << c.name;
        EXPECT_EQ(Image("t.pgm"), templ) << c.name;
        EXPECT_EQ(Image("v.bin"), voice_) << c.name;
        EXPECT_EQ(fs::symlink_status(dir_ / "t-link.pgm").type(), fs::file_type::symlink) << c.name;
        EXPECT_EQ(Exists("o.dat"), c.firstImageKept) << c.name;
        fs::remove(dir_ / "log.txt");
    }
    if (!procCwd) GTEST_SKIP() << "no /proc/self/cwd here for the case that names it";
}

// An image or a duplicate that is the file standard output or standard error goes to, by any name
// (/dev/stdout, a hard or a symbolic link), is refused before it is truncated, as a file that
// cannot be created: the file keeps what it had, and the run's messages follow it. Before, the run
// ended with 0 and its messages overwrote the start of the image.
TEST_F(LinkerRun, ImageThatTheMessagesGoToIsRefusedBeforeItIsTruncated) {
    const std::string add = "%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n";
    const std::string failedOutput = "Error on link-script at line 1.\n\n";
    const std::string failedDuplicate =
        "Succ open output file      <o.dat>.\nErr: Open duplicate output <";
    const struct {
        const char* name;
        const char* stream;  // which of the two goes to cap: "stdout" or "stderr"
        std::string image;   // the name the image line gives
        std::string script;
        std::string body;  // the run's messages after its opening lines
    } cases[] = {
        {"/dev/stdout as the image", "stdout", "/dev/stdout", "%OutFile@=\"/dev/stdout\"\n" + add,
         "Err: Open output file      </dev/stdout>.\n" + failedOutput},
        {"/dev/stdout as the duplicate", "stdout", "/dev/stdout",
         "%OutFile@=\"o.dat\"\n%DupFile@=\"/dev/stdout\"\n" + add,
         failedDuplicate + "/dev/stdout>.\nError on link-script at line 2.\n\n"},
        {"a hard link to standard output's file", "stdout", "cap-hard",
         "%OutFile@=\"cap-hard\"\n" + add,
         "Err: Open output file      <cap-hard>.\n" + failedOutput},
        {"a symbolic link to standard output's file", "stdout", "cap-link",
         "%OutFile@=\"o.dat\"\n%DupFile@=\"cap-link\"\n" + add,
         failedDuplicate + "cap-link>.\nError on link-script at line 2.\n\n"},
        {"/dev/stderr as the image", "stderr", "/dev/stderr", "%OutFile@=\"/dev/stderr\"\n" + add,
         "Err: Open output file      </dev/stderr>.\n" + failedOutput},
        {"standard error's file by its own name", "stderr", "cap", "%OutFile@=\"cap\"\n" + add,
         "Err: Open output file      <cap>.\n" + failedOutput},
    };
    const std::string qelgen = support::DistTool("qelgen");
    std::string skipped;
    for (const auto& c : cases) {
        if (c.image.rfind("/dev/", 0) == 0 && !fs::exists(fs::symlink_status(c.image))) {
            skipped += std::string("\n  ") + c.name;
            continue;
        }
        for (const char* name : {"cap", "cap-hard", "cap-link", "o.dat"}) fs::remove(dir_ / name);
        WriteText(dir_ / "cap", "earlier lines\n");
        fs::create_hard_link(dir_ / "cap", dir_ / "cap-hard");
        fs::create_symlink("cap", dir_ / "cap-link");
        WriteText(dir_ / "s.lns", c.script);
        const bool toStdout = std::string(c.stream) == "stdout";
        const auto run = support::RunProgram(
            "/bin/sh",
            {"-c", std::string("exec \"$0\" s.lns ") + (toStdout ? ">>" : "2>>") + "cap", qelgen},
            dir_.path());
        EXPECT_EQ(run.exitCode, -4) << c.name;
        const std::string messages = kBanner + kOpened + c.body;
        const std::string reason = "qelgen: cannot write " + c.image + ": it is the standard " +
                                   (toStdout ? "output\n" : "error\n");
        EXPECT_EQ(toStdout ? run.out : run.err, "") << c.name;
        EXPECT_EQ(toStdout ? run.err : run.out, toStdout ? reason : messages) << c.name;
        EXPECT_EQ(ReadText(dir_ / "cap"), "earlier lines\n" + (toStdout ? messages : reason))
            << c.name;
        EXPECT_FALSE(Exists("o.dat")) << c.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << "no such name here for these cases:" << skipped;
}

// A log that the run makes and then leaves out, because the script names it as an image or an
// input, goes again at the end, and the line that names it still fails; one made through a
// dangling symbolic link goes too, and the link stays. Before, an empty file was left behind
// under the log's name.
TEST_F(LinkerRun, NewLogLeftOutLeavesNoFileBehind) {
    fs::create_symlink("new.dat", dir_ / "dangling.log");
    const struct {
        const char* name;
        std::string log;
        std::string script;
        std::string lastLines;
        std::string err;
    } cases[] = {
        {"log named as the image", "new.dat", "%OutFile@=\"new.dat\"\n%AddFile@=\"t.pgm\"\n",
         "Err: Open output file      <new.dat>.\nError on link-script at line 1.\n\n",
         "qelgen: cannot write the log new.dat: it is an image of the link script\n"
         "qelgen: cannot write new.dat: it is the log\n"},
        {"log named as the duplicate", "new.dat",
         "%OutFile@=\"o.dat\"\n%DupFile@=\"new.dat\"\n%AddFile@=\"t.pgm\"\n",
         "Err: Open duplicate output <new.dat>.\nError on link-script at line 2.\n\n",
         "qelgen: cannot write the log new.dat: it is an image of the link script\n"
         "qelgen: cannot write new.dat: it is the log\n"},
        {"log named as a missing input", "gone.bin",
         "%OutFile@=\"o.dat\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"gone.bin\"\n",
         "input file open error.\nError on link-script at line 3.\n\n",
         "qelgen: cannot write the log gone.bin: it is an input of the link script\n"
         "qelgen: cannot read gone.bin: it is the log\n"},
        {"log through a dangling link, named as the image", "dangling.log",
         "%OutFile@=\"new.dat\"\n%AddFile@=\"t.pgm\"\n",
         "Err: Open output file      <new.dat>.\nError on link-script at line 1.\n\n",
         "qelgen: cannot write the log dangling.log: it is an image of the link script\n"
         "qelgen: cannot write new.dat: it is the log\n"},
    };
    for (const auto& c : cases) {
        const auto run = Link(c.script, {c.log});
        EXPECT_EQ(run.exitCode, -4) << c.name;
        EXPECT_TRUE(EndsWith(run.out, c.lastLines)) << c.name << ":\n" << run.out;
        EXPECT_EQ(run.err, c.err) << c.name;
        // Nothing under the log's name, or behind the user's link, which stays.
        if (fs::is_symlink(fs::symlink_status(dir_ / c.log))) {
            EXPECT_EQ(fs::read_symlink(dir_ / c.log), "new.dat") << c.name;
        }
        EXPECT_FALSE(fs::exists(dir_ / c.log)) << c.name;
        EXPECT_FALSE(Exists("o.dat")) << c.name;
    }
    // A log that was there before stays, as it was.
    WriteText(dir_ / "old.dat", "older lines\n");
    const auto old = Link("%OutFile@=\"old.dat\"\n", {"old.dat"});
    EXPECT_EQ(old.exitCode, -4);
    EXPECT_EQ(ReadText(dir_ / "old.dat"), "older lines\n");
}

// Makes good.dat, an image that the checker verifies over ROM size 1000.
void LinkGoodImage(const support::TempDir& dir) {
    WriteText(dir / "good.lns",
              "%OutFile@=\"good.dat\"\n%RomSize@=\"1000\"\n%AddFile@=\"t.pgm\"\n"
              "%CheckSum@=\"Generate\"\n");
    ASSERT_EQ(support::RunProgram(support::DistTool("qelgen"), {"good.lns"}, dir.path()).exitCode,
              0);
}

// A log that a tool makes and leaves out because no line can be written to it (here no file may
// grow past 0 bytes) goes again, in both tools. Before, the empty log stayed.
TEST_F(LinkerRun, NewLogThatNoLineReachesLeavesNoFileBehind) {
    if (!FileSizeLimitCanBeSet(dir_.path())) GTEST_SKIP() << "no file size limit can be set here";
    LinkGoodImage(dir_);
    if (HasFatalFailure()) return;
    WriteText(dir_ / "s.lns", "");
    const struct {
        const char* tool;
        std::vector<std::string> args;
    } runs[] = {{"qelgen", {"s.lns", "new.log"}}, {"qelchk", {"good.dat", "1000", "new.log"}}};
    for (const auto& r : runs) {
        const auto run = RunWhereNoFileGrows(dir_.path(), support::DistTool(r.tool), r.args);
        EXPECT_EQ(run.exitCode, 0) << r.tool << ": " << run.err;
        EXPECT_EQ(run.err,
                  std::string(r.tool) + ": cannot write the log new.log: File too large\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "new.log"))) << r.tool;
    }
}

// A failed run whose image cannot be removed (its folder may not be written) says so, naming the
// file; before, the half-written image stayed without a word.
TEST_F(LinkerRun, UnfinishedImageThatCannotBeRemovedIsTold) {
    // Root may write any folder; without that right it meets the folder's mode as anyone does.
    std::vector<std::string> prefix;
    if (::geteuid() == 0)
        prefix = {"setpriv", "--inh-caps=-dac_override", "--bounding-set=-dac_override"};
    const auto runAs = [&](const std::vector<std::string>& command) {
        std::vector<std::string> args = {"-c", "exec \"$@\"", "sh"};
        args.insert(args.end(), prefix.begin(), prefix.end());
        args.insert(args.end(), command.begin(), command.end());
        return support::RunProgram("/bin/sh", args, dir_.path());
    };
    fs::create_directory(dir_ / "ro");
    for (const char* name : {"ro/o.dat", "ro/d.dat"}) WriteText(dir_ / name, "older image\n");
    fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    if (runAs({"/bin/sh", "-c", "touch ro/probe 2>/dev/null || exit 3"}).exitCode != 3) {
        fs::permissions(dir_ / "ro", fs::perms::owner_all);
        GTEST_SKIP() << "no folder here refuses writing to this user";
    }
    const struct {
        const char* name;
        std::string script;
        const char* left;
    } cases[] = {
        {"image", "%OutFile@=\"ro/o.dat\"\n", "ro/o.dat"},
        {"duplicate", "%OutFile@=\"o.dat\"\n%DupFile@=\"ro/d.dat\"\n", "ro/d.dat"},
    };
    for (const auto& c : cases) {
        WriteText(dir_ / "s.lns", c.script + "%AddFile@=\"t.pgm\"\n%AddFile@=\"none.bin\"\n");
        const auto run = runAs({support::DistTool("qelgen"), "s.lns"});
        EXPECT_EQ(run.exitCode, -4) << c.name;
        EXPECT_EQ(run.err,
                  "qelgen: none.bin cannot be opened: No such file or directory\n"
                  "qelgen: cannot remove the unfinished image " +
                      std::string(c.left) + ": Permission denied\n")
            << c.name;
        EXPECT_FALSE(Exists("o.dat")) << c.name;
    }
    fs::permissions(dir_ / "ro", fs::perms::owner_all);
}

// Runs program with args in dir, in a mount namespace of its own (unshare's options how) without
// /proc: unmounted where that is allowed, else hidden under an empty tmpfs. Exit 125 when /proc is
// still there.
support::ProgramRun RunWithoutProc(const char* how, const std::string& dir,
                                   const std::string& program,
                                   const std::vector<std::string>& args) {
    const std::string hide =
        "{ umount -l /proc || mount -t tmpfs tmpfs /proc; } 2>/dev/null; "
        "test -e /proc/self && exit 125; exec \"$0\" \"$@\"";
    std::vector<std::string> shell = {
        "-c", std::string("exec unshare ") + how + " sh -c '" + hide + "' \"$@\"", "sh", program};
    shell.insert(shell.end(), args.begin(), args.end());
    return support::RunProgram("/bin/sh", shell, dir);
}

// The tools need no /proc, which many chroots and small containers lack: a link whose duplicate
// is a symbolic link, the check of both images, and the clean-up of a failed run through the link
// work without it. Before, every file "cannot be opened: No such file or directory".
TEST_F(LinkerRun, ToolsWorkWithoutProc) {
    if (support::kSanitizedBuild)
        GTEST_SKIP() << "the sanitizers' runtime in the tools needs /proc";
    const char* how = nullptr;
    for (const char* options : {"-m", "-r -m"}) {
        if (RunWithoutProc(options, dir_.path(), "/bin/true", {}).exitCode == 0) {
            how = options;
            break;
        }
    }
    if (!how) GTEST_SKIP() << "no mount namespace without /proc can be made here";
    const std::string qelgen = support::DistTool("qelgen");
    const std::string qelchk = support::DistTool("qelchk");
    fs::create_directory(dir_ / "store");
    fs::create_symlink("store/real.dat", dir_ / "link.dat");
    WriteText(dir_ / "s.lns",
              "%OutFile@=\"o.dat\"\n%DupFile@=\"link.dat\"\n%RomSize@=\"1000\"\n"
              "%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n%CheckSum@=\"Generate\"\n");
    auto run = RunWithoutProc(how, dir_.path(), qelgen, {"s.lns", "log.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadText(dir_ / "log.txt").find(kBanner + kOpened), 0u);
    EXPECT_EQ(Image("o.dat").size(), kTemplateHeaderOffset + kTemplateRom + voice_.size());
    EXPECT_EQ(Image("store/real.dat"), Image("o.dat"));
    for (const char* image : {"o.dat", "link.dat"}) {
        run = RunWithoutProc(how, dir_.path(), qelchk, {image, "1000", "c.log"});
        EXPECT_EQ(run.exitCode, 0) << image << ":\n" << run.out << run.err;
        EXPECT_EQ(run.err, "") << image;
        EXPECT_NE(ReadText(dir_ / "c.log").find("] Verify OK.\n"), std::string::npos) << image;
        fs::remove(dir_ / "c.log");
    }
    WriteText(dir_ / "s.lns",
              "%OutFile@=\"link.dat\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"none.bin\"\n");
    run = RunWithoutProc(how, dir_.path(), qelgen, {"s.lns"});
    EXPECT_EQ(run.exitCode, -4);
    EXPECT_EQ(run.err, "qelgen: none.bin cannot be opened: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir_ / "store/real.dat"));
    EXPECT_EQ(fs::symlink_status(dir_ / "link.dat").type(), fs::file_type::symlink);
}

// With the link protections of a stock kernel (fs.protected_regular=2, fs.protected_symlinks=1),
// root's image, duplicate or log is not written into a file that another user made first in a
// shared sticky folder, nor through that user's symbolic link there: the kernel refuses the open,
// as it refuses the shell's "echo >" there, and the tool says so. Before, the file was looked at
// and opened again without O_CREAT, which the kernel's check never saw.
TEST_F(LinkerRun, SharedStickyFolderProtectionsHold) {
    QELO_WITH_STOCK_LINK_PROTECTIONS(protections);
    const struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody here";

    const std::string qelgen = support::DistTool("qelgen");
    const std::string qelchk = support::DistTool("qelchk");
    LinkGoodImage(dir_);
    if (HasFatalFailure()) return;
    fs::create_directory(dir_ / "st");
    fs::permissions(dir_ / "st", fs::perms::all | fs::perms::sticky_bit);
    const std::string mine = "root's file\n";
    const std::string theirs = "nobody's file\n";
    WriteText(dir_ / "root.dat", mine);

    const std::string denied = " st/x.dat cannot be opened: Permission denied\n";
    const std::string images = "%OutFile@=\"o.dat\"\n%AddFile@=\"t.pgm\"\n";
    const struct {
        const char* role;
        std::string program;
        std::vector<std::string> args;
        std::string script;
        int exit;
        std::string outEnd;
        std::string err;
    } roles[] = {
        {"image",
         qelgen,
         {"s.lns"},
         "%OutFile@=\"st/x.dat\"\n%AddFile@=\"t.pgm\"\n",
         -4,
         "Err: Open output file      <st/x.dat>.\nError on link-script at line 1.\n\n",
         "qelgen:" + denied},
        {"duplicate",
         qelgen,
         {"s.lns"},
         "%OutFile@=\"o.dat\"\n%DupFile@=\"st/x.dat\"\n",
         -4,
         "Err: Open duplicate output <st/x.dat>.\nError on link-script at line 2.\n\n",
         "qelgen:" + denied},
        {"linker's log", qelgen, {"s.lns", "st/x.dat"}, images, 0, "", "qelgen:" + denied},
        {"checker's log",
         qelchk,
         {"good.dat", "1000", "st/x.dat"},
         "",
         0,
         "] Verify OK.\nCheck OPT: Frequency Adj to 10.0 MHz.\n",
         "qelchk:" + denied},
    };
    for (const bool link : {false, true}) {
        for (const auto& r : roles) {
            const std::string what =
                std::string(r.role) + (link ? ", nobody's link" : ", nobody's file");
            const std::string x = dir_ / "st/x.dat";
            fs::remove(x);
            fs::remove(dir_ / "o.dat");
            if (link) {
                fs::create_symlink(dir_ / "root.dat", x);
                ASSERT_EQ(::lchown(x.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            } else {
                WriteText(x, theirs);
                ASSERT_EQ(::chown(x.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
                fs::permissions(x, fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::group_write |
                                       fs::perms::others_read | fs::perms::others_write);
            }
            WriteText(dir_ / "s.lns", r.script);
            const auto run = support::RunProgram(r.program, r.args, dir_.path());
            EXPECT_EQ(run.exitCode, r.exit) << what;
            const std::string out =
                r.exit == 0 && r.program == qelgen ? WithoutTimeLine(run.out) : run.out;
            EXPECT_TRUE(EndsWith(out, r.outEnd)) << what << ":\n" << run.out;
            EXPECT_EQ(run.err, r.err) << what;
            struct stat st {};
            ASSERT_EQ(::lstat(x.c_str(), &st), 0) << what;
            EXPECT_EQ(st.st_uid, nobody->pw_uid) << what;
            EXPECT_EQ(S_ISLNK(st.st_mode), link) << what;
            if (!link) {
                EXPECT_EQ(ReadText(x), theirs) << what;
            }
            EXPECT_EQ(ReadText(dir_ / "root.dat"), mine) << what;
        }
    }
}

}  // namespace
}  // namespace qelo::test
