// QelUpdate as a program, as the workbench and a user run it: against the simulator on its
// socket, answering its question on a pseudo-terminal or having no terminal at all.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/ini_file.h"
#include "platform/spawn.h"
#include "platform/unique_fd.h"
#include "platform/testsupport/run_program.h"
#include "writer/updater/tests/updater_fixture.h"
#include "writersim/testsupport/sim_process.h"

namespace qelo::updater::testing {
namespace {

// The simulator program, given these options, on a socket of its own, named in QELO_HID_SIM for
// the programs the test starts.
class SimOnSocket {
  public:
    explicit SimOnSocket(std::vector<std::string> options) : sim_(std::move(options)) {
        std::string why;
        EXPECT_TRUE(sim_.Ready(why)) << why;
        setenv("QELO_HID_SIM", sim_.socketPath.c_str(), 1);
    }
    ~SimOnSocket() { unsetenv("QELO_HID_SIM"); }
    const std::string& dir() const { return sim_.dir.path(); }

  private:
    support::RunningSim sim_;
};

const std::string Updater = support::DistTool("QelUpdate108");

// Runs the updater with a pseudo-terminal on its standard input and types keys once it has put
// the terminal into raw mode to read its answer, as a user answers the question. The terminal
// tells of every change of its mode: in packet mode with external processing, a change wakes the
// reader of its other side.
support::ProgramRun RunOnTerminal(const std::vector<std::string>& args, const std::string& keys,
                                  const std::string& dir) {
    support::ProgramRun run;
    run.exitCode = support::kProgramKilled;
    int masterFd = -1, slaveFd = -1;
    if (openpty(&masterFd, &slaveFd, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    const platform::UniqueFd master(masterFd);
    platform::UniqueFd slave(slaveFd);
    termios mode{};
    const int packet = 1;
    bool told = tcgetattr(slave.get(), &mode) == 0;
    mode.c_lflag |= EXTPROC;
    told = told && tcsetattr(slave.get(), TCSANOW, &mode) == 0 &&
           ioctl(master.get(), TIOCPKT, &packet) == 0;
    if (!told) {
        ADD_FAILURE() << "the terminal cannot tell of its mode: " << std::strerror(errno);
        return run;
    }
    const std::string outPath = dir + "/terminal.out";
    const platform::UniqueFd out(
        open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    platform::SpawnOptions options;
    options.inputFrom = slave.get();
    options.outputTo = out.get();
    std::vector<std::string> command = {Updater};
    command.insert(command.end(), args.begin(), args.end());
    pid_t pid = -1;
    if (!out || platform::SpawnProgram(command, options, pid) != 0) {
        ADD_FAILURE() << "cannot start " << Updater;
        return run;
    }
    slave.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto left = [&deadline] {
        return static_cast<int>(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now())
                   .count()));
    };
    bool typed = false;
    for (;;) {
        pollfd p{master.get(), POLLIN | POLLPRI, 0};
        const int wait = left();
        const int r = wait > 0 ? poll(&p, 1, wait) : 0;
        if (r < 0 && errno == EINTR) continue;
        // The time is up, or the terminal's other side was closed: the updater ended.
        char news[256];
        if (r <= 0 || read(master.get(), news, sizeof news) <= 0) break;
        termios now{};
        if (!typed && tcgetattr(master.get(), &now) == 0 && !(now.c_lflag & ICANON))
            typed = write(master.get(), keys.data(), keys.size()) ==
                    static_cast<ssize_t>(keys.size());
    }
    if (const std::optional<int> status = support::WaitOrKill(pid, left()))
        run.exitCode = static_cast<signed char>(*status);
    run.out = support::ReadText(outPath);
    return run;
}

std::string AfterBanner(const std::string& out) {
    return out.rfind(Banner, 0) == 0 ? out.substr(sizeof Banner - 1) : "no banner: " + out;
}

TEST(UpdaterProgram, OlderWriterUpdatedOnAYesAndThenCurrent) {
    SimOnSocket sim({"--firmware", "1.7"});
    // The exit code crosses the process boundary as its low 8 bits.
    support::ProgramRun run = support::RunProgram(Updater, {"version", "nonwait"}, sim.dir());
    EXPECT_EQ(run.exitCode, -7);
    EXPECT_EQ(AfterBanner(run.out), Checking + OnBoard("V01.07") + "\n");

    run = RunOnTerminal({"nonwait"}, "y", sim.dir());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(AfterBanner(run.out), Checking + OnBoard("V01.07") + Question + Updating +
                                        "     Firmware download succ.\n\n");

    run = support::RunProgram(Updater, {"version", "nonwait"}, sim.dir());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(AfterBanner(run.out), Checking + OnBoard("V01.08") + "\n");
}

TEST(UpdaterProgram, CapitalYUpdatesEvenTheCurrentFirmware) {
    SimOnSocket sim({});
    const support::ProgramRun run = RunOnTerminal({"nonwait"}, "Y", sim.dir());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(AfterBanner(run.out), Checking + OnBoard("V01.08") + Question + Updating +
                                        "     Firmware download succ.\n\n");
}

// Any other key declines, a function key too.
TEST(UpdaterProgram, OtherKeysDecline) {
    for (const char* keys : {"n", "\x1bOP"}) {
        SCOPED_TRACE(keys[0] == 'n' ? "n" : "F1");
        SimOnSocket sim({});
        const support::ProgramRun run = RunOnTerminal({"NON"}, keys, sim.dir());
        EXPECT_EQ(run.exitCode, -5);
        EXPECT_EQ(AfterBanner(run.out),
                  Checking + OnBoard("V01.08") + Question + "\n     User Abort!!\n\n");
    }
}

// The workbench hides the updater's console: without a terminal nothing waits for a key.
TEST(UpdaterProgram, NoTerminalDeclinesAndDoesNotWait) {
    SimOnSocket sim({});
    const support::ProgramRun run = support::RunProgram(Updater, {}, sim.dir(), 30000);
    EXPECT_EQ(run.exitCode, -5);
    EXPECT_EQ(AfterBanner(run.out),
              Checking + OnBoard("V01.08") + Question + "\n     User Abort!!\n" + KeyPrompt + "\n");
    EXPECT_NE(run.err.find("No terminal"), std::string::npos) << run.err;
}

// The workbench starts bin/QelUpdate + FwVer: the installation's setting and the built program's
// name must agree, or the start-up check cannot start the updater at all.
TEST(UpdaterProgram, InstallationNamesTheBuiltUpdater) {
    const std::string setup = std::string(QELO_DIST_DIR) + "/setup.ini";
    const std::string fwVer = platform::IniFile(setup).ReadString("System", "FwVer", "");
    EXPECT_EQ(support::DistTool("QelUpdate" + fwVer), Updater) << setup;
    EXPECT_EQ(access(Updater.c_str(), X_OK), 0) << Updater;
}

// A writer that does not come back from a restart, over the simulator's own restart timing.
TEST(UpdaterProgram, WriterStayingAwayAfterARestart) {
    const struct {
        const char* fault;
        const char* word;
        int code;
        std::string out;
    } cases[] = {
        {"stay-away=1", "version", -4, Checking + "[  ] QeloWriter boot mode connect   Fail.\n\n"},
        {"stay-away=2", "version", -6, Checking + "[  ] Cannot detect current version.\n\n"},
        {"stay-away=3", "update", -4,
         Checking + OnBoard("V01.08") + "\n     Updating[" + std::string(48, ' ') + "]\r" +
             "[  ] QeloWriter boot mode connect   Fail.\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        SimOnSocket sim({"--fault", c.fault});
        const support::ProgramRun run =
            support::RunProgram(Updater, {c.word, "nonwait"}, sim.dir());
        EXPECT_EQ(run.exitCode, c.code);
        EXPECT_EQ(AfterBanner(run.out), c.out);
    }
}

TEST(UpdaterProgram, WriterFoundButNeverAnsweringEndsWithinHalfAMinute) {
    SimOnSocket sim({"--fault", "silent"});
    const auto start = std::chrono::steady_clock::now();
    const support::ProgramRun run = support::RunProgram(Updater, {"version", "nonwait"}, sim.dir());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(run.exitCode, -5);
    EXPECT_EQ(AfterBanner(run.out), "[  ] QeloWriter operation Fail.\n\n");
}

TEST(UpdaterProgram, BootLoaderThatDoesNotAnswer) {
    SimOnSocket sim({"--fault", "silent=1"});
    const support::ProgramRun run = support::RunProgram(Updater, {"version", "nonwait"}, sim.dir());
    EXPECT_EQ(run.exitCode, -4);
    EXPECT_EQ(AfterBanner(run.out), Checking + "[  ] QeloWriter boot code check     Fail.\n\n");
}

// The first synchronization fails; the retry in sync mode passes.
TEST(UpdaterProgram, SynchronizationPassesOnItsRetry) {
    SimOnSocket sim({"--fault", "sync-test=1"});
    const support::ProgramRun run = support::RunProgram(Updater, {"version", "nonwait"}, sim.dir());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(AfterBanner(run.out), Checking + OnBoard("V01.08") + "\n");
}

}  // namespace
}  // namespace qelo::updater::testing
