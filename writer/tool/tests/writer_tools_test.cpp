// qel3kwriter and qelwriter as programs, run as a user runs them against qelwritersim on its
// socket, with images that qelgen links from the installation's program templates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imagetools/builder/image_builder.h"
#include "imagetools/format/image_format.h"
#include "imagetools/testsupport/image_fixture.h"
#include "platform/file_identity.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/sanitized_build.h"
#include "writer/device/monotonic_clock.h"
#include "writersim/testsupport/sim_process.h"

namespace qelo::writer::testing {
namespace {

using support::ProgramRun;
using support::TempDir;

// An image that qelgen links from a program template of the installation (a path under bin/)
// and voiceBytes of voice data made from seed. The template is linked from a copy of the test's
// own: qelgen opens its inputs for writing too, and the installation may be another user's.
std::string LinkImage(const TempDir& dir, const std::string& name, const std::string& pgm,
                      const char* romSizeHex, int seed, size_t voiceBytes = 3000) {
    std::vector<uint8_t> voice(voiceBytes);
    for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<uint8_t>(i * seed + seed);
    const std::string voicePath = dir / (name + ".pvx");
    const std::string templatePath = dir / (name + ".pgm");
    const std::string image = dir / (name + ".dat");
    EXPECT_TRUE(support::WriteFileBytes(voicePath, voice));
    EXPECT_TRUE(
        support::WriteFileBytes(templatePath, support::ReadFileBytes(support::DistTool(pgm))));
    const std::string script = "%OutFile@=\"" + image + "\"\r\n%RomSize@=\"" + romSizeHex +
                               "\"\r\n%AddFile@=\"" + templatePath + "\"\r\n%AddFile@=\"" +
                               voicePath + "\"\r\n%CheckSum@=\"Generate\"\r\n";
    EXPECT_TRUE(support::WriteText(dir / (name + ".lns"), script));
    const ProgramRun run = support::RunProgram(
        support::DistTool("qelgen"), {dir / (name + ".lns"), dir / (name + ".log")}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return image;
}

// The ROM data of an image, deciphered.
std::vector<uint8_t> RomOf(const std::string& image) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(image.c_str(), "rb"),
                                                      &std::fclose);
    ImageHeader h{};
    if (!f || !ReadImageHeader(f.get(), h)) return {};
    std::vector<uint8_t> rom(1 << 20);
    const int n = ReadImageData(rom.data(), static_cast<int>(rom.size()), f.get(), h.HeaderOffset,
                                h.EncStart, h.EncEnd);
    rom.resize(static_cast<size_t>(std::max(n, 0)));
    return rom;
}

// Runs a tool against the simulator on socketPath.
ProgramRun Tool(const std::string& tool, const std::vector<std::string>& args,
                const std::string& socketPath) {
    setenv("QELO_HID_SIM", socketPath.c_str(), 1);
    const TempDir cwd;
    return support::RunProgram(support::DistTool(tool), args, cwd.path(), 60000);
}

struct Series {
    const char* tool;
    const char* chip;
    const char* pgm;
    const char* romSize;
    bool trims;
};

// Blank, Program, Verify and Check of an image from the installation; the chip the simulator
// saves holds the image (and, for the 3K series, the trim code in the trim byte).
void RoundTrip(const Series& s) {
    const TempDir dir;
    const std::string image = LinkImage(dir, "voice", s.pgm, s.romSize, 7);
    const std::vector<uint8_t> rom = RomOf(image);
    ASSERT_GT(rom.size(), 3000u);
    support::RunningSim sim({"--chip", s.chip, "--save", dir / "chip.bin"});
    ASSERT_TRUE(sim.Ready());
    for (const char* func : {"Blank", "Program", "Verify", "Check"}) {
        SCOPED_TRACE(func);
        const bool imageless = std::string(func) == "Blank";
        const ProgramRun run =
            Tool(s.tool,
                 imageless ? std::vector<std::string>{func} : std::vector<std::string>{func, image},
                 sim.socketPath);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("< Complete OK >.\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Desires res code") != std::string::npos,
                  s.trims && std::string(func) == "Program");
    }
    ASSERT_EQ(sim.sim.Stop(), 0);
    std::vector<uint8_t> chip = support::ReadFileBytes(dir / "chip.bin");
    ASSERT_EQ(chip.size(), 0x8000u);
    if (s.trims) {
        EXPECT_EQ(rom[33], 0xFF);
        EXPECT_NE(chip[33], 0xFF);  // the trim code
        chip[33] = 0xFF;
    }
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), chip.begin()));
    EXPECT_TRUE(std::all_of(chip.begin() + static_cast<long>(rom.size()), chip.end(),
                            [](uint8_t b) { return b == 0xFF; }));
}

TEST(WriterToolsTest, RoundTrip3K) {
    RoundTrip({"qel3kwriter", "Qelo3k10", "1x1/Y121.pgm", "008000", true});
}

TEST(WriterToolsTest, RoundTripOtherSeries) {
    RoundTrip({"qelwriter", "Qelo10", "1x1/Z121.pgm", "008000", false});
}

// A one-time chip keeps what it was programmed with: another image over it fails, and so does
// its Verify.
TEST(WriterToolsTest, OneTimeChipReprogrammed) {
    const TempDir dir;
    const std::string first = LinkImage(dir, "first", "1x1/Z121.pgm", "008000", 7);
    const std::string second = LinkImage(dir, "second", "1x1/Z121.pgm", "008000", 11);
    support::RunningSim sim({"--chip", "Qelo10", "--otp"});
    ASSERT_TRUE(sim.Ready());
    EXPECT_EQ(Tool("qelwriter", {"Program", first}, sim.socketPath).exitCode, 0);
    ProgramRun run = Tool("qelwriter", {"Program", second}, sim.socketPath);
    EXPECT_EQ(run.exitCode, -6) << run.out;
    run = Tool("qelwriter", {"Verify", second}, sim.socketPath);
    EXPECT_EQ(run.exitCode, -6) << run.out;
    EXPECT_NE(run.out.find("<  End Error  >.\n"), std::string::npos);
}

TEST(WriterToolsTest, ReadProtected3KChip) {
    const TempDir dir;
    const std::string image = LinkImage(dir, "voice", "1x1/Y121.pgm", "008000", 7);
    // A protected chip that holds the image.
    ASSERT_TRUE(support::WriteFileBytes(dir / "chip.bin", RomOf(image)));
    support::RunningSim sim(
        {"--chip", "Qelo3k10", "--read-protect", "--chip-file", dir / "chip.bin"});
    ASSERT_TRUE(sim.Ready());
    const ProgramRun run = Tool("qel3kwriter", {"Verify", image}, sim.socketPath);
    EXPECT_EQ(run.exitCode, -6) << run.out;
    EXPECT_NE(run.out.find("\n[XX] Operation Aborted with read protect!\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("     Pass Ratio = 0.000000. (0 Errors) \n"), std::string::npos);
}

// Takes /proc away in the mount namespace it runs in: /proc is missing in many chroots and small
// containers. Unmounted where the namespace is the system's own; in a user namespace, whose
// mounts from outside cannot be unmounted, covered with an empty file system.
const char* const HideProc =
    "{ umount -l /proc 2>/dev/null || mount -t tmpfs tmpfs /proc; } && test ! -e /proc/self";

// The command that starts a program in a mount namespace of its own (the unshare options given)
// without /proc; it ends with 97 where /proc cannot be taken away there.
std::vector<std::string> WithoutProc(const std::vector<std::string>& unshare) {
    std::vector<std::string> command = {"/bin/sh", "-c", "exec unshare \"$@\"", "sh"};
    command.insert(command.end(), unshare.begin(), unshare.end());
    command.insert(command.end(),
                   {"sh", "-c", std::string(HideProc) + " || exit 97; exec \"$@\"", "sh"});
    return command;
}

// Runs program with args in dir, without /proc as WithoutProc starts it.
ProgramRun RunWithoutProc(const std::vector<std::string>& unshare, const std::string& program,
                          const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> command = WithoutProc(unshare);
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    return support::RunProgram(command[0], {command.begin() + 1, command.end()}, dir);
}

// The unshare options of a mount namespace of the test's own where /proc can be taken away: the
// system's own kind as root, one in a user namespace of its own otherwise; nothing when neither
// works here.
std::optional<std::vector<std::string>> NamespaceWithoutProc() {
    std::vector<std::vector<std::string>> kinds = {{"-r", "-m"}};
    if (geteuid() == 0) kinds.insert(kinds.begin(), {"-m"});
    const TempDir dir;
    for (const auto& kind : kinds) {
        if (RunWithoutProc(kind, "/bin/sh", {"-c", "true"}, dir.path()).exitCode == 0) return kind;
    }
    return std::nullopt;
}

// The simulator with a chip file that it saves again, and a tool that verifies the chip against
// an image, each where there is no /proc: every file is opened by the kernel's walk of its path.
TEST(WriterToolsTest, RunWithoutProc) {
    if (support::kSanitizedBuild)
        GTEST_SKIP() << "the sanitizers' runtime in the tools needs /proc";
    const auto unshare = NamespaceWithoutProc();
    if (!unshare) GTEST_SKIP() << "no mount namespace without /proc can be made here";
    const struct {
        const char* tool;
        const char* chip;
        uint16_t infoLength;
    } tools[] = {{"qel3kwriter", "Qelo3k10", 44}, {"qelwriter", "Qelo10", 16}};
    for (const auto& s : tools) {
        SCOPED_TRACE(s.tool);
        const TempDir dir;
        const std::string image = dir / "voice.dat";
        support::ImageLayout layout{"test image", 0,
                                    support::PatternRom(0x1000, support::MakeSysInfo(s.infoLength)),
                                    0x40, 0x400};
        ASSERT_TRUE(support::WriteFileBytes(image, support::BuildImage(layout)));
        // The chip holds the image: it verifies only when the chip file was read.
        std::vector<uint8_t> chip = RomOf(image);
        ASSERT_EQ(chip.size(), 0x1000u);
        for (size_t i = chip.size(); i < 0x8000; ++i) chip.push_back(static_cast<uint8_t>(i % 251));
        ASSERT_TRUE(support::WriteFileBytes(dir / "chip.bin", chip));
        const auto before = platform::IdentityOfPath(dir / "chip.bin");
        support::RunningSim sim(
            {"--chip", s.chip, "--chip-file", dir / "chip.bin", "--save", dir / "chip.bin"},
            WithoutProc(*unshare));
        ASSERT_TRUE(sim.Ready());
        setenv("QELO_HID_SIM", sim.socketPath.c_str(), 1);
        const ProgramRun run =
            RunWithoutProc(*unshare, support::DistTool(s.tool), {"Verify", image}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("< Complete OK >.\n"), std::string::npos) << run.out;
        EXPECT_EQ(sim.sim.Stop(), 0);
        // Saved: a new file with the same content.
        EXPECT_FALSE(platform::SameFile(platform::IdentityOfPath(dir / "chip.bin"), before));
        EXPECT_TRUE(support::ReadFileBytes(dir / "chip.bin") == chip);
    }
}

// Chip names as the workbench passes them, and the exits without a usable chip or writer.
TEST(WriterToolsTest, ChipNamesAndMissingParts) {
    const TempDir dir;
    const std::string image = LinkImage(dir, "voice", "3x1/Y321.pgm", "020000", 5);
    support::RunningSim sim({"--chip", "Qelo3k42"});
    ASSERT_TRUE(sim.Ready());
    ProgramRun run = Tool("qel3kwriter", {"Program", image, "Qelo3K42"}, sim.socketPath);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("[03] Force with  [Qelo3K42]     .\n"), std::string::npos);
    // The other series' tool knows neither the chip nor the name.
    run = Tool("qelwriter", {"Verify", image}, sim.socketPath);
    EXPECT_EQ(run.exitCode, -7) << run.out;
    EXPECT_NE(run.out.find("[??] QEL series auto detect error.\n"), std::string::npos);
    EXPECT_EQ(run.err, "");  // a wrong chip, not a vanished writer
    EXPECT_EQ(Tool("qelwriter", {"Blank", "Qelo3K42"}, sim.socketPath).exitCode, -7);
    ASSERT_EQ(sim.sim.Stop(), 0);

    support::RunningSim empty({});
    ASSERT_TRUE(empty.Ready());
    run = Tool("qel3kwriter", {"Blank"}, empty.socketPath);
    EXPECT_EQ(run.exitCode, -7) << run.out;
    EXPECT_EQ(empty.sim.Stop(), 0);

    run = Tool("qel3kwriter", {"Blank"}, dir / "no-writer.sock");
    EXPECT_EQ(run.exitCode, -4);
    EXPECT_NE(run.out.find("[01] QeloWriter   connect Fail.\n\n"), std::string::npos) << run.out;
    run = Tool("qelwriter", {}, dir / "no-writer.sock");
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_NE(run.out.find("QeloWriter.exe"), std::string::npos);
}

// The other series' tool, too, says on standard error that its writer went away (here the
// simulator closes its socket at the fifth report of the compare stream).
TEST(WriterToolsTest, VanishedWriterOfTheOtherSeries) {
    const TempDir dir;
    const std::string image = LinkImage(dir, "voice", "1x1/Z121.pgm", "008000", 7);
    support::RunningSim sim({"--chip", "Qelo10", "--fault", "disconnect=5"});
    ASSERT_TRUE(sim.Ready());
    const ProgramRun run = Tool("qelwriter", {"verify", image}, sim.socketPath);
    EXPECT_EQ(run.exitCode, -6) << run.out;
    EXPECT_NE(run.out.find("\n[XX] Operation Aborted with error!\n"), std::string::npos);
    EXPECT_EQ(run.err, "writer disconnected during verify\n");
}

// Every fault of the simulator ends a run with the result its situation has, never in a hang.
struct FaultCase {
    const char* name;
    std::vector<std::string> simOptions;  // after --socket; the chip is a Qelo3k10
    std::string func;
    int freqTenths;  // the image's target frequency; 0: an image-less function
    int code;
    std::string expected;  // an excerpt of the output
    int maxSeconds;
    bool vanishes = false;  // the writer goes away mid-run, as standard error then says
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultRunTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultRunTest, EndsWithItsResult) {
    const FaultCase& c = GetParam();
    const TempDir dir;
    std::vector<std::string> options = {"--chip", "Qelo3k10"};
    options.insert(options.end(), c.simOptions.begin(), c.simOptions.end());
    support::RunningSim sim(options);
    ASSERT_TRUE(sim.Ready());
    std::vector<std::string> args = {c.func};
    if (c.freqTenths > 0) {
        const std::string image = dir / "trim.dat";
        support::ImageLayout layout{
            "Qelo3k10 trim", 0, support::PatternRom(0x400, support::MakeSysInfo(44, c.freqTenths)),
            0x40, 0x400};
        ASSERT_TRUE(support::WriteFileBytes(image, support::BuildImage(layout)));
        args.push_back(image);
    }
    const int64_t start = MonotonicMs();
    const ProgramRun run = Tool("qel3kwriter", args, sim.socketPath);
    EXPECT_EQ(run.exitCode, c.code) << run.out;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
    EXPECT_EQ(run.err, c.vanishes ? "writer disconnected during " + c.func + "\n" : "");
    EXPECT_LT(MonotonicMs() - start, c.maxSeconds * 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultRunTest,
    ::testing::Values(
        FaultCase{"found but never answers",
                  {"--fault", "silent"},
                  "Blank",
                  0,
                  -5,
                  "[02] QeloWriter operation Fail.\n\n",
                  30},
        FaultCase{"stays away after leaving the boot loader",
                  {"--boot", "--fault", "stay-away=1"},
                  "Blank",
                  0,
                  -4,
                  "[01] QeloWriter   connect Fail.\n\n",
                  15},
        FaultCase{"boot loader whose firmware does not answer",
                  {"--boot", "--fault", "silent=1"},
                  "Blank",
                  0,
                  -4,
                  "[01] QeloWriter connect   Fail.\n     cannot get correct firmware version!\n\n",
                  15},
        FaultCase{"first synchronization test fails",
                  {"--fault", "sync-test=1"},
                  "Blank",
                  0,
                  0,
                  "& 0001 pipe stage!!!",
                  15},
        FaultCase{"every synchronization test fails",
                  {"--fault", "sync-echo=3"},
                  "Blank",
                  0,
                  -5,
                  "[02] QeloWriter operation Fail.\n\n",
                  15},
        FaultCase{"unplugged while programming",
                  {"--fault", "disconnect=40"},
                  "Program",
                  100,
                  -6,
                  "\n[XX] Operation Aborted with error!\n",
                  30,
                  true},
        FaultCase{"a pipe probe's reply that never comes",
                  {"--fault", "drop-reply=60"},
                  "Blank",
                  0,
                  0,
                  "& 0032 pipe stage!!!",
                  15},
        FaultCase{"a measurement fails",
                  {"--fault", "measure-fail=0x40"},
                  "Freq",
                  0,
                  -6,
                  "code[3f= 32.5R]",
                  120},
        FaultCase{"a target above the fastest code",
                  {"--osc", "38=310,127=600"},
                  "Program",
                  140,
                  0,
                  "     Desires res code is 25, measured 11377419 Hz",
                  30},
        FaultCase{"three codes measure the same",
                  {"--osc", "60=500,61=500,62=500"},
                  "Program",
                  70,
                  0,
                  "     Desires res code is 7d, measured 7054000 Hz",
                  30}));

}  // namespace
}  // namespace qelo::writer::testing
