#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>

#include "platform/testsupport/scoped_env.h"
#include "platform/testsupport/temp_dir.h"

namespace qelo::platform {
namespace {

TEST(InstanceLock, OneHolderAtATimeAndNotInheritedByChildren) {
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

using support::ScopedEnv;

// Without a runtime folder the lock lives in the user's own state folder, never in the shared
// temporary folder, where another user could make the folder first and so switch the guard off.
// A folder there that others can write to is not trusted, and the instance then runs unguarded.
TEST(InstanceLock, WithoutRuntimeFolderUsesTheUsersStateFolder) {
    const support::TempDir temp("qelo-lock-test-");
    const std::string home = temp.path();
    const std::string name = "Qelo lock test " + std::to_string(getpid());
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    const ScopedEnv noState("XDG_STATE_HOME", nullptr);
    const ScopedEnv tmp("TMPDIR", home.c_str());
    const ScopedEnv homeEnv("HOME", home.c_str());
    const std::string stateHome = home + "/state";
    struct Case {
        const char* stateHome;  // XDG_STATE_HOME; null: unset
        std::string folder;
    } cases[] = {
        {nullptr, home + "/.local/state/qelo"},
        {"", home + "/.local/state/qelo"},
        {stateHome.c_str(), stateHome + "/qelo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const ScopedEnv state("XDG_STATE_HOME", c.stateHome);
        {
            InstanceLock first(name);
            ASSERT_TRUE(first.Acquired());
            EXPECT_EQ(first.Path().rfind(c.folder + "/", 0), 0u) << first.Path();
            struct stat st {};
            ASSERT_EQ(stat(c.folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_FALSE(InstanceLock(name).Acquired());
        }
        // Nothing was made in the temporary folder.
        EXPECT_NE(access((home + "/qelo-" + std::to_string(getuid())).c_str(), F_OK), 0);
    }
    const std::string folder = home + "/.local/state/qelo";
    chmod(folder.c_str(), 0777);
    {
        InstanceLock first(name), second(name);
        EXPECT_TRUE(first.Acquired());
        EXPECT_TRUE(second.Acquired());
    }
}

}  // namespace
}  // namespace qelo::platform
