// QelUpdate as a program, as the workbench and a user run it: against the simulator on its
// socket, answering its question on a pseudo-terminal or having no terminal at all.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/ini_file.h"
#include "platform/testsupport/run_program.h"
#include "writer/updater/tests/updater_fixture.h"
#include "writersim/server/served_simulator.h"

extern char** environ;

namespace qelo::updater::testing {
namespace {

// The simulator on a socket of its own, named in QELO_HID_SIM for the programs the test starts.
class SimOnSocket {
  public:
    explicit SimOnSocket(const writersim::SimOptions& options)
        : sim_(options, dir_ / "writer.sock") {
        EXPECT_TRUE(sim_.Listening()) << sim_.Error();
        setenv("QELO_HID_SIM", (dir_ / "writer.sock").c_str(), 1);
    }
    ~SimOnSocket() { unsetenv("QELO_HID_SIM"); }
    const std::string& dir() const { return dir_.path(); }

  private:
    support::TempDir dir_;
    writersim::ServedSimulator sim_;
};

const std::string Updater = support::DistTool("QelUpdate108");

// Runs the updater with a pseudo-terminal on its standard input and types keys once it has put
// the terminal into raw mode to read its answer, as a user answers the question.
support::ProgramRun RunOnTerminal(const std::vector<std::string>& args, const std::string& keys,
                                  const std::string& dir) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const std::string outPath = dir + "/terminal.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<char*> argv{const_cast<char*>(Updater.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, Updater.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    support::ProgramRun run;
    run.exitCode = support::kProgramKilled;
    if (rc != 0) {
        close(master);
        ADD_FAILURE() << "cannot start " << Updater;
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool typed = false;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        termios t{};
        if (!typed && tcgetattr(master, &t) == 0 && !(t.c_lflag & ICANON)) {
            typed = write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(master);
    if (WIFEXITED(status)) run.exitCode = static_cast<signed char>(WEXITSTATUS(status));
    run.out = support::ReadText(outPath);
    return run;
}

std::string AfterBanner(const std::string& out) {
    return out.rfind(Banner, 0) == 0 ? out.substr(sizeof Banner - 1) : "no banner: " + out;
}

TEST(UpdaterProgram, OlderWriterUpdatedOnAYesAndThenCurrent) {
    writersim::SimOptions options;
    options.firmwareMinor = 7;
    SimOnSocket sim(options);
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

writersim::SimOptions WithFaults(std::vector<std::string> faults) {
    writersim::SimOptions options;
    for (const auto& text : faults) {
        writersim::Fault fault{};
        std::string error;
        EXPECT_TRUE(writersim::ParseFault(text, fault, error)) << error;
        options.faults.push_back(fault);
    }
    return options;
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
        SimOnSocket sim(WithFaults({c.fault}));
        const support::ProgramRun run =
            support::RunProgram(Updater, {c.word, "nonwait"}, sim.dir());
        EXPECT_EQ(run.exitCode, c.code);
        EXPECT_EQ(AfterBanner(run.out), c.out);
    }
}

TEST(UpdaterProgram, WriterFoundButNeverAnsweringEndsWithinHalfAMinute) {
    SimOnSocket sim(WithFaults({"silent"}));
    const auto start = std::chrono::steady_clock::now();
    const support::ProgramRun run = support::RunProgram(Updater, {"version", "nonwait"}, sim.dir());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(run.exitCode, -5);
    EXPECT_EQ(AfterBanner(run.out), "[  ] QeloWriter operation Fail.\n\n");
}

TEST(UpdaterProgram, BootLoaderThatDoesNotAnswer) {
    SimOnSocket sim(WithFaults({"silent=1"}));
    const support::ProgramRun run = support::RunProgram(Updater, {"version", "nonwait"}, sim.dir());
    EXPECT_EQ(run.exitCode, -4);
    EXPECT_EQ(AfterBanner(run.out), Checking + "[  ] QeloWriter boot code check     Fail.\n\n");
}

// The first synchronization fails; the retry in sync mode passes.
TEST(UpdaterProgram, SynchronizationPassesOnItsRetry) {
    SimOnSocket sim(WithFaults({"sync-test=1"}));
    const support::ProgramRun run = support::RunProgram(Updater, {"version", "nonwait"}, sim.dir());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(AfterBanner(run.out), Checking + OnBoard("V01.08") + "\n");
}

}  // namespace
}  // namespace qelo::updater::testing
