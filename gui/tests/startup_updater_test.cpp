// The start-up window's firmware check over the real updater and the writer simulator, as a user
// with a writer plugged in meets it.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "gui/tests/fixture.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/startup_form.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// qelwritersim in the background on a socket of the installation folder, named in QELO_HID_SIM
// for the updater the workbench starts; killed when the test ends.
class Simulator {
  public:
    Simulator(const std::string& socket, std::vector<std::string> options) : socket_(socket) {
        options.insert(options.begin(), {std::string(QELO_DIST_DIR) + "/bin/qelwritersim",
                                         "--socket", socket});
        std::vector<char*> argv;
        for (std::string& o : options) argv.push_back(o.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        setenv("QELO_HID_SIM", socket.c_str(), 1);
    }
    ~Simulator() {
        unsetenv("QELO_HID_SIM");
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Ready() const {
        for (int i = 0; i < 500 && pid_ > 0; ++i) {
            struct stat st {};
            if (stat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    std::string socket_;
    pid_t pid_ = -1;
};

class StartupUpdaterTest : public WorkbenchTest {
  protected:
    // The installation's updater in the test's folder, with both checks on and no system files
    // to check.
    void Install() {
        fs::copy_file(std::string(QELO_DIST_DIR) + "/bin/QelUpdate108", folder_ + "bin/QelUpdate108");
        WriteFile("setup.ini", "[System]\nSysChk=1\nFwVer=108\n\n[Y1]\nSymbol=Q3K10\n");
        WriteFile("bin/SysChk.lst", ";no files\n");
    }
    // Starts the workbench against a simulated writer given these options, answering the
    // update question with answer when it comes.
    void StartWith(std::vector<std::string> simOptions, int answer = 0) {
        Install();
        sim_ = std::make_unique<Simulator>(folder_ + "writer.sock", std::move(simOptions));
        ASSERT_TRUE(sim_->Ready());
        if (answer) desktop_.answers = {answer};
        StartWorkbench();
    }
    bool StartedMainWindow() const { return Form1 && Form1->isVisible(); }
    std::unique_ptr<Simulator> sim_;
};

TEST_F(StartupUpdaterTest, CurrentFirmwarePassesWithoutAQuestion) {
    StartWith({});
    EXPECT_TRUE(desktop_.boxes.empty());
    EXPECT_EQ(Form2->L_Ini_SysFileChk->Caption(), "Done");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "Done");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->FontColor(), vcl::clBlue);
    EXPECT_TRUE(StartedMainWindow());
}

TEST_F(StartupUpdaterTest, OlderFirmwareIsUpdatedOnYes) {
    StartWith({"--firmware", "1.7"}, vcl::IDYES);
    ASSERT_EQ(desktop_.boxes.size(), 2u);
    EXPECT_EQ(desktop_.boxes[0].text, "Incorrect writer firmware detected.  Update firmware now?");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "Done");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->FontColor(), vcl::clBlue);
    EXPECT_TRUE(StartedMainWindow());
    // The writer now runs the carried firmware: a second check passes without a question.
    desktop_.boxes.clear();
    EXPECT_TRUE(Form2->CheckFirmware());
    EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(StartupUpdaterTest, OlderFirmwareKeptOnNo) {
    StartWith({"--firmware", "1.7"}, vcl::IDNO);
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "Firmware update Failed!");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->FontColor(), vcl::clRed);
    EXPECT_FALSE(StartedMainWindow());
    EXPECT_TRUE(Form2->B_Ini_Cancel->Enabled());
}

// A writer that does not come back under its firmware has no readable version: the window asks,
// as for a wrong version.
TEST_F(StartupUpdaterTest, UnreadableVersionAsksAndNoKeepsTheWindow) {
    StartWith({"--fault", "stay-away=2"}, vcl::IDNO);
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].text, "Incorrect writer firmware detected.  Update firmware now?");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "Firmware update Failed!");
    EXPECT_FALSE(StartedMainWindow());
}

TEST_F(StartupUpdaterTest, UnreadableVersionAndTheWriterGoneForTheUpdate) {
    StartWith({"--fault", "stay-away=2"}, vcl::IDYES);
    ASSERT_EQ(desktop_.boxes.size(), 2u);
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "USB writer connection Failure!");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->FontColor(), vcl::clRed);
    EXPECT_FALSE(StartedMainWindow());
}

TEST_F(StartupUpdaterTest, NoWriterCannotGetPastTheStartupWindow) {
    Install();
    setenv("QELO_HID_SIM", (folder_ + "nothing-here.sock").c_str(), 1);
    StartWorkbench();
    unsetenv("QELO_HID_SIM");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "USB writer connection Failure!");
    EXPECT_FALSE(StartedMainWindow());
}

}  // namespace
