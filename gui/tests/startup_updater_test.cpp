// The start-up window's firmware check over the real updater and the writer simulator, as a user
// with a writer plugged in meets it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/tests/fixture.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/startup_form.h"
#include "writersim/testsupport/sim_process.h"

namespace {

namespace fs = std::filesystem;

// One start against a writer: its firmware and fault, the answer to the update question, and
// what the window shows afterwards.
struct UpdaterCase {
    const char* name;
    int minor;          // the simulated writer's firmware minor; -1: no writer at all
    const char* fault;  // a fault of the simulator, or empty
    int answer;         // the answer to the update question; 0: none is asked
    size_t boxes;       // the question comes first, then the warning before the update
    const char* result;
    vcl::TColor colour;
    bool mainWindow;
};

void PrintTo(const UpdaterCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs the real updater for several seconds: a case of its own, so that they run in
// parallel.
class StartupUpdaterTest : public WorkbenchTest, public ::testing::WithParamInterface<UpdaterCase> {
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
    void StartWith(int minor, const std::string& fault, int answer) {
        Install();
        std::vector<std::string> options = {"--firmware", "1." + std::to_string(minor)};
        if (!fault.empty()) options.insert(options.end(), {"--fault", fault});
        sim_ = std::make_unique<qelo::support::RunningSim>(options);
        std::string why;
        ASSERT_TRUE(sim_->Ready(why)) << why;
        setenv("QELO_HID_SIM", sim_->socketPath.c_str(), 1);
        if (answer) desktop_.answers = {answer};
        StartWorkbench();
    }
    // Starts the workbench with no writer behind the updater's link.
    void StartWithoutWriter() {
        Install();
        setenv("QELO_HID_SIM", (folder_ + "nothing-here.sock").c_str(), 1);
        StartWorkbench();
        unsetenv("QELO_HID_SIM");
    }
    void TearDown() override {
        unsetenv("QELO_HID_SIM");
        sim_.reset();
        WorkbenchTest::TearDown();
    }
    bool StartedMainWindow() const { return Form1 && Form1->isVisible(); }
    std::unique_ptr<qelo::support::RunningSim> sim_;
};

const UpdaterCase kUpdaterCases[] = {
    {"CurrentFirmwarePassesWithoutAQuestion", 8, "", 0, 0, "Done", vcl::clBlue, true},
    {"OlderFirmwareIsUpdatedOnYes", 7, "", vcl::IDYES, 2, "Done", vcl::clBlue, true},
    {"OlderFirmwareKeptOnNo", 7, "", vcl::IDNO, 1, "Firmware update Failed!", vcl::clRed, false},
    // A writer that does not come back under its firmware has no readable version: the window
    // asks, as for a wrong version.
    {"UnreadableVersionAsksAndNoKeepsTheWindow", 8, "stay-away=2", vcl::IDNO, 1,
     "Firmware update Failed!", vcl::clRed, false},
    {"UnreadableVersionAndTheWriterGoneForTheUpdate", 8, "stay-away=2", vcl::IDYES, 2,
     "USB writer connection Failure!", vcl::clRed, false},
    {"NoWriterCannotGetPastTheStartupWindow", -1, "", 0, 0, "USB writer connection Failure!",
     vcl::clRed, false},
};

TEST_P(StartupUpdaterTest, FirmwareCheck) {
    const UpdaterCase& c = GetParam();
    if (c.minor < 0) {
        StartWithoutWriter();
    } else {
        StartWith(c.minor, c.fault, c.answer);
    }
    ASSERT_EQ(desktop_.boxes.size(), c.boxes);
    if (c.boxes > 0) {
        EXPECT_EQ(desktop_.boxes[0].text,
                  "Incorrect writer firmware detected.  Update firmware now?");
    }
    EXPECT_EQ(Form2->L_Ini_SysFileChk->Caption(), "Done");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), c.result);
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->FontColor(), c.colour);
    EXPECT_EQ(StartedMainWindow(), c.mainWindow);
    if (!c.mainWindow) {
        EXPECT_TRUE(Form2->B_Ini_Cancel->Enabled());
    }
    if (c.mainWindow && c.answer == vcl::IDYES) {
        // The writer now runs the carried firmware: a second check passes without a question.
        desktop_.boxes.clear();
        EXPECT_TRUE(Form2->CheckFirmware());
        EXPECT_TRUE(desktop_.boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, StartupUpdaterTest, ::testing::ValuesIn(kUpdaterCases),
                         [](const ::testing::TestParamInfo<UpdaterCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
