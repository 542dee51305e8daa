// The start-up window's firmware check over the real updater and the writer simulator, as a user
// with a writer plugged in meets it.
#include <cstdlib>
#include <filesystem>

#include "gui/tests/fixture.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/startup_form.h"
#include "writersim/server/served_simulator.h"

namespace {

namespace fs = std::filesystem;

class StartupUpdaterTest : public WorkbenchTest {
  protected:
    // The installation's updater in the test's folder, with both checks on and no system files
    // to check.
    void Install() {
        fs::copy_file(std::string(QELO_DIST_DIR) + "/bin/QelUpdate108",
                      folder_ + "bin/QelUpdate108");
        WriteFile("setup.ini", "[System]\nSysChk=1\nFwVer=108\n\n[Y1]\nSymbol=Q3K10\n");
        WriteFile("bin/SysChk.lst", ";no files\n");
    }
    // Starts the workbench against a simulated writer with this firmware and fault, answering
    // the update question with answer when it comes.
    void StartWith(int minor, const std::string& fault = "", int answer = 0) {
        Install();
        qelo::writersim::SimOptions options;
        options.firmwareMinor = static_cast<uint8_t>(minor);
        if (!fault.empty()) {
            qelo::writersim::Fault f{};
            std::string error;
            ASSERT_TRUE(qelo::writersim::ParseFault(fault, f, error)) << error;
            options.faults.push_back(f);
        }
        const std::string socket = folder_ + "writer.sock";
        sim_ = std::make_unique<qelo::writersim::ServedSimulator>(options, socket);
        ASSERT_TRUE(sim_->Listening()) << sim_->Error();
        setenv("QELO_HID_SIM", socket.c_str(), 1);
        if (answer) desktop_.answers = {answer};
        StartWorkbench();
    }
    void TearDown() override {
        unsetenv("QELO_HID_SIM");
        sim_.reset();
        WorkbenchTest::TearDown();
    }
    bool StartedMainWindow() const { return Form1 && Form1->isVisible(); }
    std::unique_ptr<qelo::writersim::ServedSimulator> sim_;
};

TEST_F(StartupUpdaterTest, CurrentFirmwarePassesWithoutAQuestion) {
    StartWith(8);
    EXPECT_TRUE(desktop_.boxes.empty());
    EXPECT_EQ(Form2->L_Ini_SysFileChk->Caption(), "Done");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "Done");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->FontColor(), vcl::clBlue);
    EXPECT_TRUE(StartedMainWindow());
}

TEST_F(StartupUpdaterTest, OlderFirmwareIsUpdatedOnYes) {
    StartWith(7, "", vcl::IDYES);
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
    StartWith(7, "", vcl::IDNO);
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "Firmware update Failed!");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->FontColor(), vcl::clRed);
    EXPECT_FALSE(StartedMainWindow());
    EXPECT_TRUE(Form2->B_Ini_Cancel->Enabled());
}

// A writer that does not come back under its firmware has no readable version: the window asks,
// as for a wrong version.
TEST_F(StartupUpdaterTest, UnreadableVersionAsksAndNoKeepsTheWindow) {
    StartWith(8, "stay-away=2", vcl::IDNO);
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].text, "Incorrect writer firmware detected.  Update firmware now?");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "Firmware update Failed!");
    EXPECT_FALSE(StartedMainWindow());
}

TEST_F(StartupUpdaterTest, UnreadableVersionAndTheWriterGoneForTheUpdate) {
    StartWith(8, "stay-away=2", vcl::IDYES);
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
