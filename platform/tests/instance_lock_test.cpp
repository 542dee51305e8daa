#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>

namespace qelo::platform {
namespace {

TEST(InstanceLock, OneHolderAtATimeAndNotInheritedByChildren) {
    setenv("XDG_RUNTIME_DIR", ::testing::TempDir().c_str(), 1);
    const std::string name = "Qelo lock test " + std::to_string(getpid());
    {
        InstanceLock first(name);
        ASSERT_TRUE(first.Acquired());
        InstanceLock second(name);
        EXPECT_FALSE(second.Acquired());
        // A child started while the lock is held (the tools the workbench runs) must not keep
        // it alive after the holder ends: it holds no descriptor of the lock file.
        const std::string probe = "ls -l /proc/self/fd | grep -q '" + first.Path() + "'";
        EXPECT_NE(WEXITSTATUS(std::system(probe.c_str())), 0);
    }
    InstanceLock again(name);
    EXPECT_TRUE(again.Acquired());
    unlink(again.Path().c_str());
}

}  // namespace
}  // namespace qelo::platform
