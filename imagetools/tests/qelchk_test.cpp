// The checker run as a program on images made by the tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "imagetools/builder/image_builder.h"
#include "imagetools/qelchk/checker.h"
#include "imagetools/tests/full_disk.h"
#include "imagetools/testsupport/image_fixture.h"
#include "platform/testsupport/failing_reads.h"
#include "platform/testsupport/run_program.h"

namespace qelo::test {
namespace {

namespace fs = std::filesystem;
using support::ReadText;

const std::string kBanner = "------- QelChk V1.8 (2010.03.10)---------\n";
const std::string kBegin = "(========================<Header Begin>========================)\n";
const std::string kEnd = "(========================<Header   End>========================)\n";

// ROM with its check sum stored for romSize, as the linker would leave it.
std::vector<uint8_t> SignedRom(std::vector<uint8_t> sysInfo, size_t bytes, uint32_t romSize) {
    auto rom = support::PatternRom(bytes, sysInfo);
    const size_t at = sysInfo.size() - 2;
    const uint16_t sum = support::ExpectedCheckSum(rom, romSize);
    rom[at] = static_cast<uint8_t>(sum);
    rom[at + 1] = static_cast<uint8_t>(sum >> 8);
    return rom;
}

class CheckerRun : public ::testing::Test {
  protected:
    void Write(const std::string& name, const support::ImageLayout& layout) {
        support::WriteFileBytes(dir_ / name, support::BuildImage(layout));
    }
    support::ProgramRun Check(const std::vector<std::string>& args) {
        return support::RunProgram(support::DistTool("qelchk"), args, dir_.path());
    }
    std::string Log() const { return ReadText(dir_ / "c.log"); }
    support::TempDir dir_;
};

std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

TEST_F(CheckerRun, VerifiesAnImageAndLogsTheInterfaceLine) {
    const auto rom = SignedRom(support::MakeSysInfo(44, 123), 3000, 0x8000);
    Write("a.dat",
          {std::string("Qe") + "lo" + "3k" + "10" + std::string(24, '\xFF'), 0, rom, 48, 1048});
    const auto run = Check({"a.dat", "8000x", "c.log"});
    EXPECT_EQ(run.exitCode, 0);
    const std::string ok =
        "Check Sum: [" + Hex4(support::ExpectedCheckSum(rom, 0x8000)) + "] Verify OK.\n";
    const std::string logged = kBanner + "Qel input: <a.dat>\n" + kBegin + "Qelo3k10\n" + kEnd + ok;
    EXPECT_EQ(Log(), logged);
    // The frequency option line goes to standard output only, after the OK line.
    EXPECT_EQ(run.out, logged + "Check OPT: Frequency Adj to 12.3 MHz.\n");
    // The workbench takes the four characters twelve after the first "Check Sum:".
    const auto log = Log();
    EXPECT_EQ(log.substr(log.find("Check Sum:") + 12, 4),
              Hex4(support::ExpectedCheckSum(rom, 0x8000)));
}

TEST_F(CheckerRun, FailuresAndTheirCodes) {
    auto good = SignedRom(support::MakeSysInfo(16), 200, 0x1000);
    auto wrong = good;
    wrong[14] ^= 0x01;
    Write("good.dat", {"Qelo10", 0, good, 0, 0});
    Write("wrong.dat", {"Qelo10", 0, wrong, 0, 0});
    Write("range.dat", {"Qelo10", 0, good, 8, 15});
    auto noMagic = support::BuildImage({"Qelo10", 0, good, 0, 0});
    noMagic[0] = 'X';
    support::WriteFileBytes(dir_ / "magic.dat", noMagic);
    support::WriteFileBytes(dir_ / "short.dat", {'Q', 'e', 'l', 'o', 0, 0});

    const std::string computed = Hex4(support::ExpectedCheckSum(wrong, 0x1000));
    const std::string stored = Hex4(static_cast<uint16_t>(wrong[14] | (wrong[15] << 8)));
    const struct {
        const char* image;
        int exit;
        std::string tail;  // what follows the banner
    } cases[] = {
        {"missing.dat", -2, "[CheckSum:xxxx] Error QEL file <missing.dat> !!\n\n"},
        {"magic.dat", -4,
         "Qel input: <magic.dat>\n[CheckSum:xxxx] Error QEL file <magic.dat> !!\n\n"},
        {"short.dat", -4,
         "Qel input: <short.dat>\n[CheckSum:xxxx] Error QEL file <short.dat> !!\n\n"},
        {"range.dat", -4,
         "Qel input: <range.dat>\n[CheckSum:xxxx] Error QEL file <range.dat> !!\n\n"},
        {"wrong.dat", -5,
         "Qel input: <wrong.dat>\n" + kBegin + "Qelo10\n" + kEnd + "Check Sum: [" + computed +
             "] unmatched with[" + stored + "]\n"},
    };
    for (const auto& c : cases) {
        fs::remove(dir_ / "c.log");
        const auto run = Check({c.image, "1000", "c.log"});
        EXPECT_EQ(run.exitCode, c.exit) << c.image;
        EXPECT_EQ(run.out, kBanner + c.tail) << c.image;
        EXPECT_EQ(Log(), run.out) << c.image;
    }
    // With two arguments there is no log, and the OK line goes to standard output.
    fs::remove(dir_ / "c.log");
    const auto twoArgs = Check({"good.dat", "1000"});
    EXPECT_EQ(twoArgs.exitCode, 0);
    EXPECT_NE(twoArgs.out.find("Check Sum: [" + Hex4(support::ExpectedCheckSum(good, 0x1000)) +
                               "] Verify OK.\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "c.log"));
}

TEST_F(CheckerRun, LogAppends) {
    Write("a.dat", {"Qelo10", 0, SignedRom(support::MakeSysInfo(16), 200, 0x1000), 0, 0});
    Check({"a.dat", "1000", "c.log"});
    Check({"a.dat", "1000", "c.log"});
    const auto log = Log();
    EXPECT_NE(log.find("Verify OK"), log.rfind("Verify OK"));
}

// A log that is the image, under its own name or a symbolic link's, would append its lines to the
// image being checked: it is left out, and the image is checked as it was.
TEST_F(CheckerRun, LogThatIsTheImageIsLeftOut) {
    const auto rom = SignedRom(support::MakeSysInfo(16), 200, 0x1000);
    Write("a.dat", {"Qelo10", 0, rom, 0, 0});
    fs::create_symlink("a.dat", dir_ / "link.log");
    const std::string before = ReadText(dir_ / "a.dat");
    for (const char* log : {"a.dat", "link.log"}) {
        SCOPED_TRACE(log);
        const auto run = Check({"a.dat", "1000", log});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err,
                  std::string("qelchk: cannot write the log ") + log + ": it is the image\n");
        EXPECT_NE(run.out.find("] Verify OK.\n"), std::string::npos) << run.out;
        EXPECT_EQ(ReadText(dir_ / "a.dat"), before);
    }
}

TEST_F(CheckerRun, ShortHeaderTextEndsTheDumpButNotTheCheck) {
    // The header promises 200 bytes of header text; the file ends after 40 of them.
    auto image = support::BuildImage({"Qelo10", 232, {}, 0, 0});
    image.resize(72);
    support::WriteFileBytes(dir_ / "a.dat", image);
    const auto run = Check({"a.dat", "1000"});
    EXPECT_NE(run.out.find(kBegin), std::string::npos);
    EXPECT_EQ(run.out.find(kEnd), std::string::npos);
    EXPECT_NE(run.out.find("Check Sum: ["), std::string::npos);
}

TEST_F(CheckerRun, UsageLineGoesToStandardOutputOnly) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"a.dat"}, std::vector<std::string>{"a", "1", "c.log", "x"}}) {
        const auto run = Check(args);
        EXPECT_EQ(run.exitCode, -1);
        EXPECT_EQ(run.out, "Usage: " + support::DistTool("qelchk") +
                               " qel-file romsize(hex) [log-fname]\n\n");
        EXPECT_FALSE(fs::exists(dir_ / "c.log"));
    }
}

TEST_F(CheckerRun, ReadOnlyImageIsRefused) {
    Write("a.dat", {"Qelo10", 0, SignedRom(support::MakeSysInfo(16), 200, 0x1000), 0, 0});
    const std::string readOnly = support::ReadOnlyFile(dir_ / "a.dat");
    if (readOnly.empty()) GTEST_SKIP() << "no file here refuses writing to this user";
    EXPECT_EQ(Check({readOnly, "1000"}).exitCode, -2);
}

// An image that is no regular file cannot be opened, at once: a FIFO opened for reading and
// writing would never end.
TEST_F(CheckerRun, ImageThatIsNoRegularFileIsRefused) {
    fs::create_directory(dir_ / "folder.dat");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.dat").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* what;
    } cases[] = {{"folder.dat", "is a directory"}, {"fifo.dat", "is a FIFO, not a regular file"}};
    for (const auto& c : cases) {
        const auto run =
            support::RunProgram(support::DistTool("qelchk"), {c.name, "1000"}, dir_.path(), 10000);
        EXPECT_EQ(run.exitCode, -2) << c.name;
        EXPECT_EQ(run.out, kBanner + "[CheckSum:xxxx] Error QEL file <" + c.name + "> !!\n\n");
        EXPECT_EQ(run.err, std::string("qelchk: ") + c.name + " " + c.what + "\n");
    }
}

TEST_F(CheckerRun, HeaderTextDumps) {
    const std::string filler(2, '\xFF');
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"all filler", std::string(30, '\xFF'), ""},
        {"filler pairs anywhere leave no trace", "Qe" + filler + "lo" + filler + "10", "Qelo10\n"},
        {"a pair with one filler byte is skipped", std::string("Qe") + "l\xFF" + "o1", "Qeo1\n"},
        {"64 characters a line", std::string(64, 'a') + std::string(6, 'b'),
         std::string(64, 'a') + "\nbbbbbb\n"},
        {"a chunk of filler writes no line", std::string(64, '\xFF') + "Qelo", "Qelo\n"},
        {"odd length shows its last byte", "Qelo1", "Qelo1\n"},
    };
    for (const auto& c : cases) {
        const int headerOffset = 32 + static_cast<int>(c.text.size());
        Write("a.dat",
              {c.text, headerOffset, SignedRom(support::MakeSysInfo(16), 100, 0x1000), 0, 0});
        const auto run = Check({"a.dat", "1000"});
        EXPECT_EQ(run.exitCode, 0) << c.name;
        EXPECT_NE(run.out.find(kBegin + c.shown + kEnd), std::string::npos) << c.name << "\n"
                                                                            << run.out;
    }
}

TEST_F(CheckerRun, RomSizeArgument) {
    // A non-hexadecimal size reads as 0: only ROM bytes 0-5 are summed.
    const auto rom = SignedRom(support::MakeSysInfo(16), 100, 0);
    Write("a.dat", {"Qelo10", 0, rom, 0, 0});
    EXPECT_EQ(Check({"a.dat", "zz"}).exitCode, 0);
    EXPECT_EQ(Check({"a.dat", "8000"}).exitCode, -5);
}

// A read of the image that fails, in its header, its header text or the summed ROM, fails the
// check as an image that cannot be opened, with the reason on standard error; before, it was taken
// for the end of the image and the check went on over erased bytes.
TEST(CheckerReads, AFailedReadOfTheImageFailsTheCheck) {
    const auto rom = SignedRom(support::MakeSysInfo(44, 123), 3000, 0x8000);
    const auto image = support::BuildImage({std::string(40, 'q'), 0, rom, 48, 1048});
    const int headerOffset = 72;
    const struct {
        const char* name;
        size_t failAt;
    } cases[] = {
        {"in the header", 10},
        {"in the header text", 40},
        {"in the System Information block", headerOffset + 8},
        {"in the summed ROM", headerOffset + 2500},
    };
    for (const auto& c : cases) {
        auto f = support::BytesFailingFrom(image, c.failAt);
        ToolLog log("qelchk");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int exit = CheckImage(f.get(), "x.dat", 0x8000, log);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(exit, CheckOpenError) << c.name;
        const std::string errorLine = "[CheckSum:xxxx] Error QEL file <x.dat> !!\n\n";
        EXPECT_TRUE(support::EndsWith(out, errorLine)) << c.name << ":\n" << out;
        EXPECT_EQ(out.find("Check Sum:"), std::string::npos) << c.name;
        EXPECT_EQ(err, "qelchk: cannot read x.dat: Input/output error\n") << c.name;
    }
    // Read to its end, the same image verifies.
    auto whole = support::BytesFailingFrom(image, image.size() + 1);
    ToolLog log("qelchk");
    testing::internal::CaptureStdout();
    EXPECT_EQ(CheckImage(whole.get(), "x.dat", 0x8000, log), CheckOk);
    testing::internal::GetCapturedStdout();
}

// An image whose reads fail: in the checker, this is the checker's own memory.
TEST_F(CheckerRun, ImageWhoseReadsFailIsRefused) {
    if (!support::ReadsFailHere()) GTEST_SKIP() << "no file here whose reads fail";
    const std::string mem = support::kFailingReads;
    const auto run = Check({mem, "1000", "c.log"});
    EXPECT_EQ(run.exitCode, -2);
    EXPECT_EQ(run.out, kBanner + "Qel input: <" + mem + ">\n[CheckSum:xxxx] Error QEL file <" +
                           mem + "> !!\n\n");
    EXPECT_EQ(Log(), run.out);
    EXPECT_EQ(run.err, "qelchk: cannot read " + mem + ": Input/output error\n");
}

// A log that cannot be written keeps the exit code, since the log is not the result, and says so
// once on standard error; before, the log lacked its "Check Sum:" line and nothing told.
TEST_F(CheckerRun, LogOnAFullDiskIsToldOnce) {
    const FullDisk disk = FindFullDisk(dir_.path());
    if (disk == FullDisk::None) GTEST_SKIP() << kNoFullDisk;
    const auto rom = SignedRom(support::MakeSysInfo(16), 200, 0x1000);
    Write("a.dat", {"Qelo10", 0, rom, 0, 0});
    const auto run = RunOnFullDisk(disk, dir_.path(), support::DistTool("qelchk"),
                                   {"a.dat", "1000", "full/log.txt"}, kFullLog);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "qelchk: cannot write the log full/log.txt: " + FullDiskReason(disk) + "\n");
    EXPECT_NE(run.out.find("Check Sum: [" + Hex4(support::ExpectedCheckSum(rom, 0x1000)) +
                           "] Verify OK.\n"),
              std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace qelo::test
