#include <cstdlib>

#include "gui/tests/fixture.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/program_entry.h"
#include "platform/instance_lock.h"

namespace {

TEST(ProgramEntry, SecondInstanceOnlyWarns) {
    setenv("XDG_RUNTIME_DIR", ::testing::TempDir().c_str(), 1);
    vcl::ScriptedDesktop desktop;
    const qelo::platform::InstanceLock running(kInstanceMutexName);
    ASSERT_TRUE(running.Acquired());
    EXPECT_EQ(WinMain(), 0);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, "Program has already started!");
    EXPECT_EQ(desktop.boxes[0].caption, "Program Starts Failure!");
    EXPECT_EQ(desktop.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONWARNING);
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(vcl::Application, nullptr);
}

}  // namespace
