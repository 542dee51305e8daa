#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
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

// Without a runtime folder the lock lives in a private folder under the temporary folder; a
// folder there that others can reach is not trusted, and the instance then runs unguarded.
TEST(InstanceLock, WithoutRuntimeFolderUsesAPrivateFolder) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedXdg = xdg ? xdg : "";
    unsetenv("XDG_RUNTIME_DIR");
    char pattern[] = "/tmp/qelo-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    setenv("TMPDIR", pattern, 1);
    const std::string privateFolder = std::string(pattern) + "/qelo-" + std::to_string(getuid());
    const std::string name = "Qelo lock test " + std::to_string(getpid());
    {
        InstanceLock first(name);
        ASSERT_TRUE(first.Acquired());
        EXPECT_EQ(first.Path().rfind(privateFolder + "/", 0), 0u) << first.Path();
        struct stat st {};
        ASSERT_EQ(stat(privateFolder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_FALSE(InstanceLock(name).Acquired());
        unlink(first.Path().c_str());
    }
    chmod(privateFolder.c_str(), 0777);
    {
        InstanceLock first(name), second(name);
        EXPECT_TRUE(first.Acquired());
        EXPECT_TRUE(second.Acquired());
    }
    rmdir(privateFolder.c_str());
    rmdir(pattern);
    unsetenv("TMPDIR");
    if (!savedXdg.empty()) setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
}

}  // namespace
}  // namespace qelo::platform
