#include <cstdlib>
#include <filesystem>

#include "gui/tests/fixture.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/program_entry.h"
#include "gui/workbench/startup_form.h"
#include "platform/instance_lock.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/scoped_env.h"

namespace {

// The running instance is this test's lock, in a runtime folder of the test's own: where its lock
// guarded nothing (a folder whose lock file it cannot open, as a shared one of another user's), the
// program's would not either, and the program would run its event loop instead of warning.
TEST(ProgramEntry, SecondInstanceOnlyWarns) {
    const qelo::support::TempDir runtime;
    const qelo::support::ScopedEnv ownRuntime("XDG_RUNTIME_DIR", runtime.path().c_str());
    qelo::support::ScriptedDesktop desktop;
    const qelo::platform::InstanceLock running(kInstanceMutexName);
    ASSERT_TRUE(running.Acquired());
    ASSERT_FALSE(qelo::platform::InstanceLock(kInstanceMutexName).Acquired())
        << "the test's own lock " << running.Path() << " guards nothing";
    EXPECT_EQ(WinMain(), 0);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, "Program has already started!");
    EXPECT_EQ(desktop.boxes[0].caption, "Program Starts Failure!");
    EXPECT_EQ(desktop.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONWARNING);
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(vcl::Application, nullptr);
}

using InstallationFolderTest = WorkbenchTest;

TEST_F(InstallationFolderTest, NameThatCommandLinesCannotCarryIsRefusedAtStart) {
    // The folder's name goes into every tool's command line and into the link script, in double
    // quotes: the program says so at start instead of failing each tool later.
    for (const char* name : {"qelo \"quoted\" install/", "qelo\ninstall/"}) {
        SCOPED_TRACE(name);
        folder_ = dir_ / name;
        std::filesystem::create_directories(folder_ + "bin");
        WriteFile("setup.ini", "[System]\nSysChk=0\n[Y1]\nSymbol=Q3K10\n");
        desktop_.boxes.clear();
        StartWorkbench();
        ASSERT_EQ(desktop_.boxes.size(), 1u);
        EXPECT_EQ(desktop_.boxes[0].text, "The installation folder \"" + folder_ +
                                              "\" cannot be used: its name holds a double quote "
                                              "or a control character, which the tools' command "
                                              "lines cannot carry. Move or rename the folder and "
                                              "start the program again.");
        EXPECT_EQ(desktop_.boxes[0].caption, "Program Starts Failure!");
        EXPECT_EQ(Form2, nullptr);
        EXPECT_FALSE(Form1->isVisible());
        EXPECT_TRUE(vcl::Application->Terminated());
        app_.reset();
        std::filesystem::remove_all(folder_);
    }
}

}  // namespace
