// One run of a writer tool, as a library against the in-process simulator: the steps and texts
// of a passing run, every exit of the failure table, and the operations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/failing_reads.h"
#include "writer/tool/tests/driver_fixture.h"

namespace qelo::writer::testing {
namespace {

const std::string Stars(71, '*');
const std::string Banner3K = "\n" + Stars +
                             "\n* USB Writer for KOVRA QEL 3K Series (V01.8)               "
                             "2010/03/10 *\n" +
                             Stars + "\n";
const std::string BannerClassic = "\n" + Stars +
                                  "\n* USB Writer for KOVRA QEL Series (V01.8)                  "
                                  "2010/03/10 *\n" +
                                  Stars + "\n";
const std::string Connected =
    "[01] QeloWriter connect   Succ.\n"
    "[02] QeloWriter operation Succ.\n"
    "     Operatin with 0064 input buffer & 0064 pipe stage!!!\n"
    "     Fimware version is [01.08].\n";

// What a run printed after its firmware lines, or after its banner when it ended before them.
std::string Tail(const std::string& out) {
    const size_t firmware = out.find("     Fimware version is");
    if (firmware != std::string::npos) return out.substr(out.find('\n', firmware) + 1);
    const size_t banner = out.find("2010/03/10 *\n");
    return banner == std::string::npos ? out : out.substr(banner + 13 + 72);
}

// A reply (the whole report) that carries a detection or frequency result's tag.
template <size_t N>
bool HasTag(const uint8_t* report, const std::array<uint8_t, N>& tag) {
    return std::equal(tag.begin(), tag.end(), report + 1 + 5);
}

bool Sent(const support::LinkRecord& record, uint8_t op) {
    const auto ops = record.Ops();
    return std::find(ops.begin(), ops.end(), op) != ops.end();
}

std::string Summary(const std::string& last, const char* state, const char* label,
                    const char* ratio, int errors) {
    return "\r[..] Address Counter = " + last + " -> " + last + "(hex) " + state +
           ".\n[  ] It takes about <t> seconds for " + label +
           " operation.\n     End of operation [000000:" + last + "] at <date>\n     \n" +
           "     Pass Ratio = " + ratio + ". (" + std::to_string(errors) + " Errors) \n\n";
}

TEST_F(DriverTest, ProgramRunPrintsEveryStep) {
    options.chip = "Qelo21";
    const auto rom = RomClassic(0x1000);
    const auto run = Run(WriterClassicSeries, {"Program", Image(rom)});
    EXPECT_EQ(run.code, WriterSuccess);
    EXPECT_EQ(Steady(run.out),
              BannerClassic + Connected + "[03] IC Detector [   Qelo2104   ] Succ.\n" +
                  Summary("000FFF", "< Complete OK >", "Write-Check", "100.000000", 0));
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), Device().Chip().begin()));
    EXPECT_EQ(Device().Chip()[0x1000], 0xFF);
    // Detection asked with the largest chip of the series; the chip released at the end.
    const auto& steps = run.record.steps;
    const auto detect = std::find_if(
        steps.begin(), steps.end(),
        [](const support::LinkRecord::Step& s) { return s.request[PayloadOp] == OpDetectChip; });
    ASSERT_NE(detect, steps.end());
    EXPECT_EQ(detect->request[5], 0x86);
    const auto ops = run.record.Ops();
    EXPECT_EQ(std::vector<uint8_t>(ops.end() - 2, ops.end()),
              (std::vector<uint8_t>{OpAccessEnd, OpSetChip}));
    EXPECT_EQ(run.record.writes.back()[5], 0);
    EXPECT_TRUE(run.err.empty()) << run.err;
}

// Program, then Verify and Check of the same image: the 3K tool trims the oscillator, and the
// trim byte is left out of the later compares.
TEST_F(DriverTest, ThreeKProgramTrimsThenVerifiesAndChecks) {
    options.chip = "Qelo3k10";
    const std::string image = Image(Rom3K(0x2000, 100));
    const auto run = Run(Writer3kSeries, {"program", image});
    ASSERT_EQ(run.code, WriterSuccess) << run.out;
    const uint8_t code = Device().Chip()[44 - 11];
    EXPECT_NE(code, 0xFF);
    char desired[64];
    std::snprintf(desired, sizeof desired, "     Desires res code is %02x, measured ", code);
    EXPECT_NE(
        run.out.find("\n     Execute Frequecy Adjust to 10.000000 MHz.\n" + std::string(desired)),
        std::string::npos)
        << run.out;
    EXPECT_EQ(Steady(run.out).substr(Steady(run.out).find("%).\n") + 4),
              Summary("001FFF", "< Complete OK >", "Write-Check", "100.000000", 0));
    for (const char* func : {"Verify", "Check"}) {
        SCOPED_TRACE(func);
        const auto again = Run(Writer3kSeries, {func, image});
        EXPECT_EQ(again.code, WriterSuccess) << again.out;
        // The compares skip the trim byte (flag 8): the image still holds 0xFF there.
        EXPECT_EQ(again.errorCount, 0);
    }
    // The chip is trimmed once: a second Program finds its own code there and passes.
    EXPECT_EQ(Run(Writer3kSeries, {"Program", image}).code, WriterSuccess);
    EXPECT_EQ(Device().Chip()[44 - 11], code);
}

TEST_F(DriverTest, UsageBoxOfEachTool) {
    const std::string top = "  " + std::string(67, '*') + "\n";
    const std::string returns =
        "  *         return: (ERRORLEVEL)                                    *\n"
        "  *                  0 = success                                    *\n"
        "  *                 -1 = parameter error                            *\n"
        "  *                 -2 = output file open error.                    *\n"
        "  *                 -3 = input file open error.                     *\n"
        "  *                 -4 = USB Connection error.                      *\n"
        "  *                 -5 = USB Operatin error.                        *\n"
        "  *                 -6 = function error.                            *\n"
        "  *                 -7 = IC Detector Error                          *\n";
    auto run = Run(Writer3kSeries, {});
    EXPECT_EQ(run.code, WriterParamError);
    EXPECT_EQ(run.out,
              Banner3K + top +
                  "  *  Usage: Qelo3kWriter.exe Func [input-file(for program & verify)]*\n"
                  "  *         Func:   Empty/Blank/Test/Program/Slave/Verify/Check/Freq*\n" +
                  returns + top);
    run = Run(WriterClassicSeries, {});
    EXPECT_EQ(run.code, WriterParamError);
    EXPECT_EQ(run.out,
              BannerClassic + top +
                  "  *  Usage: QeloWriter.exe Func [input-file(for program & verify)]  *\n"
                  "  *         Func:   Empty/Blank/Test/Program/Slave/Verify/Check     *\n" +
                  returns + top);
    EXPECT_TRUE(run.record.writes.empty());
}

// Every exit before the summary: what it prints after the banner (or after the firmware
// lines), and its code.
TEST_F(DriverTest, FailureTable) {
    struct Case {
        const char* name;
        const WriterSeries& series;
        // Returns the arguments, or none where the case cannot be set up here.
        std::function<std::vector<std::string>(DriverTest&)> setUp;
        std::string tail;
        int code;
    };
    const auto args = [](std::vector<std::string> a) { return [a](DriverTest&) { return a; }; };
    // Corrupts the answers of the first n synchronization trials.
    const auto spoilSync = [](DriverTest& t, int n) {
        t.alterReply = [n, seen = 0](uint8_t* report) mutable {
            if (report[1 + PayloadOp] == OpSyncTest && seen++ < n) report[1 + 3] ^= 0xFF;
        };
    };
    const std::vector<Case> cases = {
        {"more than three arguments", Writer3kSeries, args({"Verify", "a", "b", "c"}),
         "Argument number error\n\n", WriterParamError},
        {"unknown function word", Writer3kSeries, args({"Blanks"}), "Unknow function\n\n",
         WriterParamError},
        {"Freq is no word of qelwriter", WriterClassicSeries, args({"Freq"}), "Unknow function\n\n",
         WriterParamError},
        {"image-less function with three arguments", Writer3kSeries,
         args({"Blank", "x.dat", "Qelo3k10"}), "Argument number error\n\n", WriterParamError},
        {"image function without an image", Writer3kSeries, args({"Program"}), "\n",
         WriterInputFileError},
        {"image that does not exist", Writer3kSeries, args({"Verify", "/nonexistent/x.dat"}), "\n",
         WriterInputFileError},
        {"read-only image", Writer3kSeries,
         [](DriverTest& t) {
             // A name of its own: the file stays read-only, and later cases write image.dat.
             const std::string path = support::ReadOnlyFile(t.Image(Rom3K(0x100), "read-only.dat"));
             if (path.empty()) return std::vector<std::string>{};
             return std::vector<std::string>{"Verify", path};
         },
         "\n", WriterInputFileError},
        {"no Qelo header", Writer3kSeries,
         [](DriverTest& t) {
             support::WriteFileBytes(t.dir / "x.dat", std::vector<uint8_t>(100, 0x20));
             return std::vector<std::string>{"Check", t.dir / "x.dat"};
         },
         "Error QEL file !!\n\n\n", WriterInputFileError},
        {"enciphered range of 12 bytes", Writer3kSeries,
         [](DriverTest& t) {
             return std::vector<std::string>{"Check", t.Image(Rom3K(0x100), "x.dat", 0x40, 0x4C)};
         },
         "Error QEL file !!\n\n\n", WriterInputFileError},
        {"ROM data inside the header", Writer3kSeries,
         [](DriverTest& t) {
             auto bytes = support::ReadFileBytes(t.Image(Rom3K(0x100)));
             bytes[6] = 16;
             bytes[7] = 0;
             support::WriteFileBytes(t.dir / "x.dat", bytes);
             return std::vector<std::string>{"Program", t.dir / "x.dat"};
         },
         "Error QEL file !!\n\n\n", WriterInputFileError},
        {"no ROM data", Writer3kSeries,
         [](DriverTest& t) {
             auto bytes = support::ReadFileBytes(t.Image(Rom3K(0x100)));
             bytes.resize(static_cast<size_t>(bytes[6] | bytes[7] << 8));
             support::WriteFileBytes(t.dir / "x.dat", bytes);
             return std::vector<std::string>{"Program", t.dir / "x.dat"};
         },
         "Error QEL file !!\n\n\n", WriterInputFileError},
        {"no writer", Writer3kSeries,
         [](DriverTest& t) {
             t.gate.refuseOpensFrom = 0;
             return std::vector<std::string>{"Blank"};
         },
         "[01] QeloWriter   connect Fail.\n\n", WriterUsbConnectError},
        {"synchronization fails in both modes", Writer3kSeries,
         [spoilSync](DriverTest& t) {
             spoilSync(t, 1000);
             return std::vector<std::string>{"Blank"};
         },
         "[02] QeloWriter operation Fail.\n\n", WriterUsbOperationError},
        {"reopen after a failed synchronization fails", Writer3kSeries,
         [spoilSync](DriverTest& t) {
             spoilSync(t, 5);
             t.gate.refuseOpensFrom = 1;
             return std::vector<std::string>{"Blank"};
         },
         "[01] QeloWriter   connect Fail.\n\n", WriterUsbConnectError},
        {"boot loader, and the writer stays away", Writer3kSeries,
         [](DriverTest& t) {
             t.options.startInBoot = true;
             t.gate.refuseOpensFrom = 1;
             return std::vector<std::string>{"Blank"};
         },
         "[01] QeloWriter   connect Fail.\n\n", WriterUsbConnectError},
        {"firmware 2.0", Writer3kSeries,
         [](DriverTest& t) {
             t.options.firmwareMajor = 2;
             return std::vector<std::string>{"Blank"};
         },
         "[01] QeloWriter connect   Fail.\n     cannot get correct firmware version!\n\n",
         WriterUsbConnectError},
        {"boot loader, then firmware 2.0", WriterClassicSeries,
         [](DriverTest& t) {
             t.options.startInBoot = true;
             t.options.firmwareMajor = 2;
             return std::vector<std::string>{"Blank"};
         },
         "[01] QeloWriter connect   Fail.\n     cannot get correct firmware version!\n\n",
         WriterUsbConnectError},
        {"no chip", Writer3kSeries, args({"Blank"}), "[??] QEL series auto detect error.\n\n",
         WriterIcDetectError},
        {"a chip of the other series", WriterClassicSeries,
         [](DriverTest& t) {
             t.options.chip = "Qelo3k10";
             return std::vector<std::string>{"Blank"};
         },
         "[??] QEL series auto detect error.\n\n", WriterIcDetectError},
        {"a chip name of no model", Writer3kSeries,
         [](DriverTest& t) {
             t.options.chip = "Qelo3k10";
             return std::vector<std::string>{"Blank", "Qelo3k1"};
         },
         "[??] QEL series auto detect error.\n\n", WriterIcDetectError},
        {"image larger than the chip", Writer3kSeries,
         [](DriverTest& t) {
             t.options.chip = "Qelo3k10";
             return std::vector<std::string>{"Program", t.Image(Rom3K(0x8001))};
         },
         "[??] Input file greater then chip Size.\n\n", WriterIcDetectError},
        {"chip detected but not selected", Writer3kSeries,
         [](DriverTest& t) {
             t.options.chip = "Qelo3k10";
             // The selection's detection never reaches the device.
             t.gate.failWrite = [n = 0](const Payload& p) mutable {
                 return p[PayloadOp] == OpDetectChip && ++n == 2;
             };
             return std::vector<std::string>{"Blank"};
         },
         "IC Test Fail\n[03] IC Detector [   Qelo3k10   ] Fail.\n\n", WriterIcDetectError},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options = writersim::SimOptions{};
        device.reset();
        alterReply = nullptr;
        gate = Gate{};
        const std::vector<std::string> arguments = c.setUp(*this);
        if (arguments.empty()) {
            skipped += std::string("\n  ") + c.name;
            continue;
        }
        const auto run = Run(c.series, arguments);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(Tail(run.out), c.tail) << run.out;
        // A run that ends before the summary never programs anything.
        EXPECT_FALSE(Sent(run.record, OpWriteBlock));
        if (c.code == WriterIcDetectError && c.tail[1] == '?' && c.tail[5] == 'Q') {
            // Released before it ends: the chip id 0 goes out last.
            ASSERT_GE(run.record.writes.size(), 2u);
            EXPECT_EQ(run.record.writes.back()[PayloadOp], OpSetChip);
            EXPECT_EQ(run.record.writes.back()[5], 0);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "these cases cannot be set up here:" << skipped;
}

TEST_F(DriverTest, FailureTableExtraHelpGoesToStandardError) {
    auto run = Run(Writer3kSeries, {"Verify", dir / "missing.dat"});
    EXPECT_NE(run.err.find(dir / "missing.dat"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No such file"), std::string::npos) << run.err;
    run = Run(Writer3kSeries, {"Verify", Image(Rom3K(0x100), "x.dat", 0x40, 0x4C)});
    EXPECT_NE(run.err.find("multiple of 8"), std::string::npos) << run.err;
    options.chip = "Qelo3k10";
    device.reset();
    run = Run(Writer3kSeries, {"Program", Image(Rom3K(0x8001))});
    EXPECT_NE(run.err.find("32769 bytes"), std::string::npos) << run.err;
}

// An image that is no regular file is refused as unopenable before anything is read from it:
// a FIFO opened for update never ends (here it holds a few bytes, so that a tool that reads it
// fails instead of hanging), and a device reads as anything.
TEST_F(DriverTest, ImageThatIsNoRegularFileIsRefusedAtOnce) {
    std::filesystem::create_directory(dir / "folder.dat");
    const std::string fifo = dir / "fifo.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int holder = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const std::vector<uint8_t> some(64, 0x20);
    ASSERT_EQ(::write(holder, some.data(), some.size()), static_cast<ssize_t>(some.size()));
    const struct {
        std::string path;
        const char* what;
    } cases[] = {
        {dir / "folder.dat", "is a directory"},
        {fifo, "is a FIFO, not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
    };
    for (const WriterSeries* series : {&Writer3kSeries, &WriterClassicSeries}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            const auto run = Run(*series, {"Program", c.path});
            EXPECT_EQ(run.code, WriterInputFileError);
            EXPECT_EQ(Tail(run.out), "\n");
            EXPECT_EQ(run.err, std::string(series->toolName) + ": " + c.path + " " + c.what + "\n");
            EXPECT_TRUE(run.record.writes.empty());
        }
    }
    ::close(holder);
}

// Turns the descriptor through which this process reads path into one of a file whose reads
// fail, so that its next reads fail.
bool BreakReadsOf(const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
        const int fd = std::stoi(entry.path().filename().string());
        const int mem = ::open(support::kFailingReads, O_RDONLY | O_CLOEXEC);
        const bool broken = mem >= 0 && ::dup2(mem, fd) == fd;
        if (mem >= 0) ::close(mem);
        return broken;
    }
    return false;
}

// A read of the image that fails is neither its end nor a sign of a foreign file, and the reason
// follows on standard error: a failed header read ends the run as for an image that cannot be
// opened; one in the middle of the operation aborts it, which then did not pass.
TEST_F(DriverTest, ImageReadErrorsEndTheRunWithTheReason) {
    if (!support::ReadsFailHere()) GTEST_SKIP() << "no file here whose reads fail";
    options.chip = "Qelo3k10";
    for (const WriterSeries* series : {&Writer3kSeries, &WriterClassicSeries}) {
        const auto run = Run(*series, {"Program", support::kFailingReads});
        EXPECT_EQ(run.code, WriterInputFileError);
        EXPECT_EQ(Tail(run.out), "\n");
        EXPECT_EQ(run.err, std::string(series->toolName) + ": " + support::kFailingReads +
                               ": cannot be read: Input/output error\n");
        EXPECT_TRUE(run.record.writes.empty());
    }

    const std::string image = Image(Rom3K(16 * 1024));
    for (const char* func : {"Program", "Verify"}) {
        SCOPED_TRACE(func);
        bool broken = false;
        // Once the stream has begun, past what the image's buffer holds.
        gate.failWrite = [&](const Payload& p) {
            if (!broken && (p[PayloadOp] == OpWriteBlock || p[PayloadOp] == OpReadBlock))
                broken = BreakReadsOf(image);
            return false;
        };
        const auto run = Run(Writer3kSeries, {func, image});
        ASSERT_TRUE(broken);
        EXPECT_EQ(run.code, WriterFunctionError);
        EXPECT_NE(run.out.find("[XX] Operation Aborted with error!"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("     Pass Ratio = 0.000000. ("), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "qel3kwriter: " + image + ": cannot be read: Input/output error\n");
    }
}

// An image that another process cuts short during the operation aborts it, as a read that fails
// does, and standard error says that the file was at fault. The cut comes once the operation's
// stream has begun. Before, the run ended with "Pass Ratio = 0.000000. (0 Errors)" and nothing
// else.
TEST_F(DriverTest, ImageCutShortDuringTheRunIsNamed) {
    constexpr int32_t Kept = 0x8000;  // ROM bytes the cut leaves, past what a stdio buffer holds
    const struct {
        const WriterSeries* series;
        const char* chip;
        std::vector<uint8_t> rom;
    } tools[] = {
        {&Writer3kSeries, "Qelo3k21", Rom3K(0x10000)},
        {&WriterClassicSeries, "Qelo21", RomClassic(0x10000)},
    };
    for (const auto& tool : tools) {
        for (const char* func : {"Program", "Verify"}) {
            SCOPED_TRACE(std::string(tool.series->toolName) + " " + func);
            options = {};
            options.chip = tool.chip;
            link.reset();
            device.reset();
            gate = {};
            // The chip holds the image, so that only the cut can fail the compare.
            std::copy(tool.rom.begin(), tool.rom.end(), Device().Chip().begin());
            const std::string image = Image(tool.rom);
            const off_t headerOffset =
                static_cast<off_t>(std::filesystem::file_size(image) - tool.rom.size());
            bool cut = false;
            gate.failWrite = [&](const Payload& p) {
                if (!cut && (p[PayloadOp] == OpWriteBlock || p[PayloadOp] == OpReadBlock))
                    cut = ::truncate(image.c_str(), headerOffset + Kept) == 0;
                return false;
            };
            const auto run = Run(*tool.series, {func, image});
            ASSERT_TRUE(cut);
            EXPECT_EQ(run.code, WriterFunctionError);
            EXPECT_NE(run.out.find("\n[XX] Operation Aborted with error!\n"), std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find("     Pass Ratio = 0.000000. (0 Errors) \n"), std::string::npos)
                << run.out;
            EXPECT_EQ(run.err, std::string(tool.series->toolName) + ": " + image +
                                   ": became shorter during the run: no ROM data from address "
                                   "008000 on\n");
        }
    }
}

// A writer that is found but never answers ends the run with its code in seconds: the open
// does not read out every probe of every trial, nor wait 20 s per read in SyncMode.
TEST_F(DriverTest, WriterThatNeverAnswers) {
    gate.silent = true;
    const auto run = Run(Writer3kSeries, {"Blank"});
    EXPECT_EQ(run.code, WriterUsbOperationError);
    EXPECT_EQ(Tail(run.out), "[02] QeloWriter operation Fail.\n\n");
    EXPECT_LT(run.elapsedMs, 30000);
}

TEST_F(DriverTest, SynchronizationRepairedInSyncMode) {
    options.chip = "Qelo3k10";
    alterReply = [seen = 0](uint8_t* report) mutable {
        if (report[1 + PayloadOp] == OpSyncTest && seen++ < 6) report[1 + 3] ^= 0xFF;
    };
    const auto run = Run(Writer3kSeries, {"Blank"});
    EXPECT_EQ(run.code, WriterSuccess) << run.out;
    // SyncMode reads without a pipeline.
    EXPECT_NE(run.out.find("& 0001 pipe stage!!!"), std::string::npos) << run.out;
}

// A writer that only opened in SyncMode gets one synchronization test: there is no other mode
// left to reopen it in.
TEST_F(DriverTest, SynchronizationFailsAtOnceWhenAlreadyInSyncMode) {
    const auto countSync = [](const DriverRun& run) {
        const auto ops = run.record.Ops();
        return std::count(ops.begin(), ops.end(), OpSyncTest);
    };
    const auto spoilAll = [](uint8_t* report) {
        if (report[1 + PayloadOp] == OpSyncTest) report[1 + 3] ^= 0xFF;
    };
    alterReply = spoilAll;
    const auto bothModes = Run(Writer3kSeries, {"Blank"});
    ASSERT_EQ(bothModes.code, WriterUsbOperationError);

    device.reset();
    alterReply = spoilAll;
    gate.refuseOpen = 0;
    const auto syncOnly = Run(Writer3kSeries, {"Blank"});
    EXPECT_EQ(syncOnly.code, WriterUsbOperationError);
    EXPECT_EQ(Tail(syncOnly.out), "[02] QeloWriter operation Fail.\n\n");
    EXPECT_GT(countSync(syncOnly), 0);
    EXPECT_EQ(2 * countSync(syncOnly), countSync(bothModes));
}

TEST_F(DriverTest, BootLoaderIsLeftAndTheWriterReopened) {
    options.chip = "Qelo3k10";
    options.startInBoot = true;
    const auto run = Run(Writer3kSeries, {"Blank"});
    EXPECT_EQ(run.code, WriterSuccess) << run.out;
    EXPECT_TRUE(Sent(run.record, OpLeaveBoot));
    EXPECT_FALSE(Device().InBootLoader());
    EXPECT_NE(run.out.find(Connected), std::string::npos);

    // When the writer stays away, the tool waits 1000 ms, tries, waits 3000 ms and tries again.
    device.reset();
    gate.refuseOpensFrom = 1;
    const auto away = Run(Writer3kSeries, {"Blank"});
    EXPECT_EQ(away.code, WriterUsbConnectError);
    const auto leave = std::find_if(
        away.record.steps.begin(), away.record.steps.end(),
        [](const support::LinkRecord::Step& s) { return s.request[PayloadOp] == OpLeaveBoot; });
    ASSERT_NE(leave, away.record.steps.end());
    EXPECT_EQ(leave->pauseMs, BootLeaveWaitMs + BootLeaveRetryWaitMs);
}

// A writer that goes away mid-run keeps the message and code its situation gives, and standard
// error names the function word (as typed) during which it went; a run that fails for any other
// reason, a writer that stays away after it was told to leave its boot loader included, names
// none.
TEST_F(DriverTest, VanishedWriterIsNamedOnStandardError) {
    // The writer goes when the nth report of op is sent (0: it stays).
    const auto unplugAt = [](uint8_t op, int nth) {
        return [op, nth, seen = 0](const Payload& p) mutable {
            return p[PayloadOp] == op && ++seen == nth;
        };
    };
    const std::string plain = Image(Rom3K(0x400, 0), "plain.dat");
    const std::string trim = Image(Rom3K(0x400, 100), "trim.dat");
    const std::string classic = Image(RomClassic(0x400), "classic.dat");
    struct Case {
        const char* name;
        const WriterSeries& series;
        const char* chip;
        bool boot;
        std::vector<std::string> args;
        uint8_t op;
        int nth;
        int code;
        std::string expected;  // an excerpt of the output
        bool vanished;
    };
    const Case cases[] = {
        {"during the synchronization test",
         Writer3kSeries,
         "Qelo3k10",
         false,
         {"Blank"},
         OpSyncTest,
         3,
         WriterUsbConnectError,
         "[01] QeloWriter   connect Fail.\n",
         true},
        {"during detection",
         Writer3kSeries,
         "Qelo3k10",
         false,
         {"blank"},
         OpDetectChip,
         1,
         WriterIcDetectError,
         "[??] QEL series auto detect error.\n",
         true},
        {"during selection",
         Writer3kSeries,
         "Qelo3k10",
         false,
         {"Program", plain},
         OpSetChip,
         2,
         WriterIcDetectError,
         "IC Test Fail\n[03] IC Detector [   Qelo3k10   ] Fail.\n",
         true},
        {"while programming",
         Writer3kSeries,
         "Qelo3k10",
         false,
         {"PROGRAM", plain},
         OpWriteBlock,
         1,
         WriterFunctionError,
         "\n[XX] Operation Aborted with error!\n",
         true},
        {"while trimming",
         Writer3kSeries,
         "Qelo3k10",
         false,
         {"Program", trim},
         OpMeasureFreq,
         1,
         WriterFunctionError,
         "\n[XX] Frequency adjust error 2!\n",
         true},
        {"the other series, during detection",
         WriterClassicSeries,
         "Qelo10",
         false,
         {"Blank"},
         OpDetectChip,
         1,
         WriterIcDetectError,
         "[??] QEL series auto detect error.\n",
         true},
        {"the other series, while verifying",
         WriterClassicSeries,
         "Qelo10",
         false,
         {"verify", classic},
         OpReadBlock,
         1,
         WriterFunctionError,
         "\n[XX] Operation Aborted with error!\n",
         true},
        {"a chip of the other series",
         Writer3kSeries,
         "Qelo10",
         false,
         {"Blank"},
         0,
         0,
         WriterIcDetectError,
         "[??] QEL series auto detect error.\n",
         false},
        {"away after leaving the boot loader",
         Writer3kSeries,
         "Qelo3k10",
         true,
         {"Blank"},
         OpLeaveBoot,
         1,
         WriterUsbConnectError,
         "[01] QeloWriter   connect Fail.\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options = {};
        options.chip = c.chip;
        options.startInBoot = c.boot;
        link.reset();
        device.reset();
        gate = {};
        if (c.op != 0 || c.nth != 0) gate.unplugAt = unplugAt(c.op, c.nth);
        const auto run = Run(c.series, c.args);
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
        EXPECT_EQ(run.err, c.vanished ? "writer disconnected during " + c.args[0] + "\n" : "");
    }
}

TEST_F(DriverTest, ForcedChips) {
    // A forced chip is selected even when no chip answers; the name shows as typed.
    auto run = Run(Writer3kSeries, {"Blank", "qelo3k10"});
    EXPECT_EQ(Tail(run.out).substr(0, 35), "[03] Force with  [qelo3k10]     .\n\r");
    EXPECT_EQ(run.out.find("IC Test Fail"), std::string::npos);
    EXPECT_FALSE(Sent(run.record, OpGetResult) && !Sent(run.record, OpDetectChip));
    EXPECT_EQ(run.code, WriterFunctionError);  // nothing in the socket reads as 0x00

    options.chip = "Qelo42";
    device.reset();
    run = Run(WriterClassicSeries, {"Program", Image(RomClassic(0x300)), "QELO4208"});
    EXPECT_EQ(run.code, WriterSuccess) << run.out;
    EXPECT_NE(run.out.find("[03] Force with  [QELO4208]     .\n"), std::string::npos);
    // The forced flag travels with the detection of the selection.
    const auto detect = std::find_if(
        run.record.steps.begin(), run.record.steps.end(),
        [](const support::LinkRecord::Step& s) { return s.request[PayloadOp] == OpDetectChip; });
    ASSERT_NE(detect, run.record.steps.end());
    EXPECT_EQ(detect->request[5], 0x83);
    EXPECT_EQ(detect->request[6], 1);
}

TEST_F(DriverTest, FunctionWordsInAnyCaseAndTheShortImage) {
    options.chip = "Qelo10";
    for (const char* word : {"BLANK", "bLaNk", "Empty"})
        EXPECT_EQ(Run(WriterClassicSeries, {word}).code, WriterSuccess) << word;
    // 20 bytes of ROM data on a 32 KiB chip: the range is 0..0x13.
    const auto run = Run(WriterClassicSeries, {"Program", Image(RomClassic(20))});
    EXPECT_EQ(run.code, WriterSuccess);
    EXPECT_NE(run.out.find("End of operation [000000:000013]"), std::string::npos);
    EXPECT_EQ(Device().Chip()[19], RomClassic(20)[19]);
    EXPECT_EQ(Device().Chip()[20], 0xFF);
}

// The time line counts from the start of the run, connection and detection included.
TEST_F(DriverTest, TimeLineCountsTheWholeRun) {
    options.chip = "Qelo3k10";
    const auto run = Run(Writer3kSeries, {"Test"});
    const size_t at = run.out.find("It takes about ");
    ASSERT_NE(at, std::string::npos);
    const double seconds = std::strtod(run.out.c_str() + at + 15, nullptr);
    EXPECT_DOUBLE_EQ(seconds, static_cast<double>(run.elapsedMs) / 1000.0);
    EXPECT_GT(seconds, 1.0);
}

TEST_F(DriverTest, CompareFailuresEndWithFunctionError) {
    // Three bytes that a one-time chip cannot take back: 3 errors over 32768 bytes.
    options.chip = "Qelo10";
    options.otp = true;
    for (int a : {100, 20000, 0x7FFF}) Device().Chip()[static_cast<size_t>(a)] = 0x00;
    auto run = Run(WriterClassicSeries, {"Program", Image(RomClassic(0x8000))});
    EXPECT_EQ(run.code, WriterFunctionError);
    EXPECT_EQ(Steady(Tail(run.out)),
              "[03] IC Detector [   Qelo1004   ] Succ.\n" +
                  Summary("007FFF", "<  End Error  >", "Write-Check", "99.990845", 3));
    EXPECT_EQ(run.out.find("[XX]"), std::string::npos);

    // Another image over it: the one-time chip keeps the bits it cleared.
    std::vector<uint8_t> other = RomClassic(0x8000);
    for (size_t i = 16; i < other.size(); ++i) other[i] = static_cast<uint8_t>(~other[i]);
    const std::string second = Image(other, "other.dat");
    EXPECT_EQ(Run(WriterClassicSeries, {"Program", second}).code, WriterFunctionError);
    run = Run(WriterClassicSeries, {"Verify", second});
    EXPECT_EQ(run.code, WriterFunctionError);
    EXPECT_GT(run.errorCount, 1000);

    // A stream that breaks off.
    device.reset();
    options.otp = false;
    gate.failWrite = [](const Payload& p) { return p[PayloadOp] == OpWriteBlock; };
    run = Run(WriterClassicSeries, {"Program", second});
    EXPECT_EQ(run.code, WriterFunctionError);
    EXPECT_NE(run.out.find("\n[XX] Operation Aborted with error!\n"), std::string::npos);
    EXPECT_EQ(run.passRatio, 0.0f);
}

TEST_F(DriverTest, BlankAndEmpty) {
    options.chip = "Qelo3k21";
    EXPECT_EQ(Run(Writer3kSeries, {"Blank"}).code, WriterSuccess);
    // Without an image the System Information block has no length: every byte counts, the
    // first ones too.
    Device().Chip()[2] = 0x00;
    Device().Chip()[0xFFFF] = 0xFE;
    for (const char* word : {"Blank", "Empty"}) {
        const auto run = Run(Writer3kSeries, {word});
        EXPECT_EQ(run.code, WriterFunctionError) << word;
        EXPECT_EQ(run.errorCount, 2) << word;
        EXPECT_NE(run.out.find("End of operation [000000:00FFFF]"), std::string::npos);
    }
}

TEST_F(DriverTest, ReadProtectProbeOfTheThreeKTool) {
    options.chip = "Qelo3k10";
    options.readProtected = true;
    // A protected chip that holds the image.
    const auto rom = Rom3K(0x400);
    const std::string image = Image(rom);
    std::copy(rom.begin(), rom.end(), Device().Chip().begin());
    auto run = Run(Writer3kSeries, {"Verify", image});
    EXPECT_EQ(run.code, WriterFunctionError);
    EXPECT_EQ(Steady(Tail(run.out)),
              "[03] IC Detector [   Qelo3k10   ] Succ.\n"
              "\n[XX] Operation Aborted with read protect!\n" +
                  Summary("0003FF", "<  End Error  >", "Read-Verify", "0.000000", 0));
    // The probe reads the two bytes at L-8.
    const auto& w = run.record.writes;
    const auto probe = std::find_if(w.begin(), w.end(),
                                    [](const Payload& p) { return p[PayloadOp] == OpReadBlock; });
    ASSERT_NE(probe, w.end());
    EXPECT_EQ((*probe)[PayloadCount], 2);
    EXPECT_EQ(Le32((probe - 1)->data() + 5), 44u - 8u);

    // A block too short to hold the probed bytes is not probed.
    options.readProtected = false;
    device.reset();
    const std::string shortBlock =
        Image(support::PatternRom(0x400, support::MakeSysInfo(6)), "short.dat");
    EXPECT_EQ(Run(Writer3kSeries, {"Program", shortBlock}).code, WriterSuccess);
    run = Run(Writer3kSeries, {"Check", shortBlock});
    EXPECT_EQ(run.code, WriterSuccess) << run.out;
    for (const Payload& p : run.record.writes)
        if (p[PayloadOp] == OpReadBlock) {
            EXPECT_NE(p[PayloadCount], 2);
        }
}

TEST_F(DriverTest, QelwriterHasNoProbeAndNoTrim) {
    options.chip = "Qelo10";
    // A 44-byte block with a frequency record: qelwriter neither trims nor skips the byte.
    const std::string image = Image(Rom3K(0x400));
    auto run = Run(WriterClassicSeries, {"Program", image});
    EXPECT_EQ(run.code, WriterSuccess) << run.out;
    EXPECT_EQ(run.out.find("Frequecy"), std::string::npos);
    EXPECT_FALSE(Sent(run.record, OpMeasureFreq));
    EXPECT_EQ(Device().Chip()[33], 0xFF);
    run = Run(WriterClassicSeries, {"Verify", image});
    EXPECT_EQ(run.code, WriterSuccess);
    for (const Payload& p : run.record.writes)
        if (p[PayloadOp] == OpReadBlock) {
            EXPECT_NE(p[PayloadCount], 2);
        }
}

// Each compare's flags, seen on a chip that differs from a 3K image in its trim byte (L-11),
// an option byte (L-10) and the slave marker (L-8); only the 3K tool takes the image's
// frequency option and skips the trim byte.
TEST_F(DriverTest, CompareFlagsOfEachFunction) {
    const auto rom = Rom3K(0x400, 100);
    const std::string image = Image(rom);
    struct Case {
        const WriterSeries& series;
        const char* chip;
        const char* func;
        int errors;
    };
    const Case cases[] = {
        {Writer3kSeries, "Qelo3k10", "Verify", 0},     // flags 1 2 8
        {Writer3kSeries, "Qelo3k10", "Check", 2},      // flag 8
        {WriterClassicSeries, "Qelo10", "Verify", 1},  // flags 1 2
        {WriterClassicSeries, "Qelo10", "Check", 3},   // no flag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.series.toolName) + " " + c.func);
        options.chip = c.chip;
        device.reset();
        std::vector<uint8_t>& chip = Device().Chip();
        std::copy(rom.begin(), rom.end(), chip.begin());
        chip[44 - 11] = 0x3B;
        chip[44 - 10] ^= 0x01;
        chip[44 - 8] = SlaveMarker;
        const auto run = Run(c.series, {c.func, image});
        EXPECT_EQ(run.errorCount, c.errors) << run.out;
        EXPECT_EQ(run.code, c.errors ? WriterFunctionError : WriterSuccess);
    }
}

TEST_F(DriverTest, SlaveMarkerWhereTheCompareLooksForIt) {
    struct Case {
        const WriterSeries& series;
        const char* chip;
        std::vector<uint8_t> rom;
        size_t marker;
    };
    const Case cases[] = {
        {Writer3kSeries, "Qelo3k10", Rom3K(0x400, 0), 44 - 8},
        {WriterClassicSeries, "Qelo10", RomClassic(0x400), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        options.chip = c.chip;
        device.reset();
        const std::string image = Image(c.rom);
        const auto run = Run(c.series, {"Slave", image});
        EXPECT_EQ(run.code, WriterSuccess) << run.out;
        EXPECT_NE(run.out.find("Slave-Check"), std::string::npos);
        EXPECT_EQ(Device().Chip()[c.marker], SlaveMarker);
        for (size_t a = 0; a < c.rom.size(); ++a)
            if (a != c.marker) {
                ASSERT_EQ(Device().Chip()[a], c.rom[a]) << a;
            }
        EXPECT_EQ(Run(c.series, {"Verify", image}).code, WriterSuccess);
        EXPECT_EQ(Run(c.series, {"Check", image}).errorCount, 1);  // Check takes no marker
    }
}

TEST_F(DriverTest, WriteTest) {
    options.chip = "Qelo3k10";
    auto run = Run(Writer3kSeries, {"Test"});
    EXPECT_EQ(run.code, WriterSuccess);
    EXPECT_NE(Steady(run.out).find("[03] IC Detector [   Qelo3k10   ] Succ.\n"
                                   "Test Area [6:7] = FFFFh <Read Out>\n"
                                   "Test Area [6:7] = FFFEh <Write In>\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("for Test-Write operation"), std::string::npos);
    EXPECT_EQ(Device().Chip()[6], 0xFE);
    EXPECT_EQ(Device().Chip()[7], 0xFF);

    struct Case {
        const char* name;
        uint8_t byte6, byte7;
        std::function<bool(const Payload&)> failWrite;
        int phase;
        int errors;
    };
    const auto readOf2 = [](const Payload& p) {
        return p[PayloadOp] == OpReadBlock && p[PayloadCount] == 2;
    };
    const Case cases[] = {
        {"no bit left", 0x00, 0x00, nullptr, 1, 3},
        {"read refused", 0xFF, 0xFF, readOf2, 0, 4},
        {"write refused", 0xFF, 0xFF, [](const Payload& p) { return p[PayloadOp] == OpWriteBlock; },
         2, 2},
        {"read back refused", 0xFF, 0xFF,
         [readOf2, n = 0](const Payload& p) mutable { return readOf2(p) && ++n == 2; }, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device().Chip()[6] = c.byte6;
        Device().Chip()[7] = c.byte7;
        gate.failWrite = c.failWrite;
        run = Run(Writer3kSeries, {"Test"});
        EXPECT_EQ(run.code, WriterFunctionError);
        EXPECT_NE(run.out.find("\n[XX] Operation Aborted with Test Write Phase " +
                               std::to_string(c.phase) + "!\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.errorCount, c.errors);
        EXPECT_EQ(run.passRatio, 0.0f);
    }
    // Bit 0 of 0x0100 is the lowest set bit of byte 7 (bit 8 of the word).
    gate.failWrite = nullptr;
    Device().Chip()[6] = 0x00;
    Device().Chip()[7] = 0x01;
    EXPECT_EQ(Run(Writer3kSeries, {"Test"}).code, WriterSuccess);
    EXPECT_EQ(Device().Chip()[7], 0x00);
}

TEST_F(DriverTest, FreqListsEveryCode) {
    options.chip = "Qelo3k10";
    auto run = Run(Writer3kSeries, {"Freq"});
    EXPECT_EQ(run.code, WriterSuccess);
    EXPECT_NE(run.out.find("     code[30= 25.0R]: Freq="), std::string::npos);
    EXPECT_NE(run.out.find("MHz 0.000000% step-up\n"), std::string::npos);
    EXPECT_NE(run.out.find("     code[7f= 64.5R]: Freq="), std::string::npos);
    EXPECT_NE(run.out.find("for  operation.\n"), std::string::npos);  // Freq has no label

    // A writer that stops measuring at code 0x40 ends the listing there.
    alterReply = [](uint8_t* report) {
        if (HasTag(report, FreqReplyTag) && report[1 + 8] == 0x40) report[1 + 5] = 0;
    };
    run = Run(Writer3kSeries, {"Freq"});
    EXPECT_EQ(run.code, WriterFunctionError);
    EXPECT_NE(run.out.find("code[3f="), std::string::npos);
    EXPECT_EQ(run.out.find("code[40="), std::string::npos);
    EXPECT_EQ(run.errorCount, 0);
}

// The trim after Program: its errors 0 to 6 each fail the run, and only steps 6 and 7 touch the
// chip's trim byte.
TEST_F(DriverTest, TrimErrors) {
    const auto readOf = [](int count) {
        return [count](const Payload& p) {
            return p[PayloadOp] == OpReadBlock && p[PayloadCount] == count;
        };
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> rom;
        std::function<bool(const Payload&)> failWrite;
        std::function<void(uint8_t*)> alterReply;
        std::string message;  // "" when the trim passes
        bool trimByteWritten;
    };
    std::vector<uint8_t> badComplement = Rom3K(0x400, 100);
    badComplement[44 - 12] = 0x00;
    const Case cases[] = {
        {"record not read", Rom3K(0x400), readOf(4), nullptr, "error 0", false},
        {"no frequency record", Rom3K(0x400, 0), nullptr, nullptr, "", false},
        {"record without its complement", badComplement, nullptr, nullptr, "error 1", false},
        {"4.9 MHz", Rom3K(0x400, 49), nullptr, nullptr,
         "     Un-supported frequency\n[XX] Frequency adjust error 2!\n", false},
        {"14.1 MHz", Rom3K(0x400, 141), nullptr, nullptr, "error 2", false},
        {"5.0 MHz", Rom3K(0x400, 50), nullptr, nullptr, "", true},
        {"14.0 MHz", Rom3K(0x400, 140), nullptr, nullptr, "", true},
        {"trim byte holds another code", Rom3K(0x400, 100, 0x30), nullptr, nullptr, "error 3",
         false},
        {"trim byte not programmed", Rom3K(0x400),
         [](const Payload& p) { return p[PayloadOp] == OpWriteBlock && p[PayloadCount] == 1; },
         nullptr, "error 4", false},
        {"trim byte not read back", Rom3K(0x400), readOf(1), nullptr, "error 5", true},
        {"trim byte reads back wrong", Rom3K(0x400), nullptr,
         [](uint8_t* report) {
             if (report[1 + PayloadOp] == OpReadBlock && report[1 + PayloadCount] == 1)
                 report[1 + 5] ^= 0x01;
         },
         "error 6", true},
        {"no valid measurement", Rom3K(0x400), nullptr,
         [](uint8_t* report) {
             if (HasTag(report, FreqReplyTag)) report[1 + 5] = 0;
         },
         "error 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.chip = "Qelo3k10";
        device.reset();
        gate.failWrite = c.failWrite;
        alterReply = c.alterReply;
        const auto run = Run(Writer3kSeries, {"Program", Image(c.rom)});
        bool wrote = false;
        for (const Payload& p : run.record.writes)
            wrote |= p[PayloadOp] == OpWriteBlock && p[PayloadCount] == 1;
        EXPECT_EQ(wrote, c.trimByteWritten);
        if (c.message.empty()) {
            EXPECT_EQ(run.code, WriterSuccess) << run.out;
            EXPECT_EQ(run.out.find("[XX]"), std::string::npos);
            continue;
        }
        EXPECT_EQ(run.code, WriterFunctionError);
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("<  End Error  >"), std::string::npos);
        EXPECT_EQ(run.passRatio, 0.0f);
        EXPECT_EQ(run.errorCount, 0);
        if (!c.trimByteWritten) {
            EXPECT_EQ(Device().Chip()[33], c.rom[33]);
        }
    }
}

}  // namespace
}  // namespace qelo::writer::testing
