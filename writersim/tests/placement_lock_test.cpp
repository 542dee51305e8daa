// The lock under which a simulator puts its socket into a folder, taken in this process: a lock
// is one open of its file, so two of one process exclude each other as two processes do.
#include "writersim/server/placement_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/file_identity.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/scoped_env.h"

namespace qelo::writersim {
namespace {

// A start waits while another holds the lock of the folder, up to its limit, and takes it once
// the other lets go. The holder removes the lock file as it lets go: the waiter, which waited on
// the removed file, must take the lock anew, or a third would get one of its own beside it.
TEST(PlacementLockTest, OneHolderPerFolderAndTheNextTakesItWhenItGoes) {
    support::TempDir dir;
    support::TempDir other;
    auto first = std::make_unique<PlacementLock>(dir.path(), 1000);
    ASSERT_TRUE(first->locked()) << first->error();

    const PlacementLock refused(dir.path(), 50);
    EXPECT_FALSE(refused.locked());
    EXPECT_NE(refused.error().find(" has been held by another simulator for 50 ms"),
              std::string::npos)
        << refused.error();
    // Another folder has a lock of its own.
    EXPECT_TRUE(PlacementLock(other.path(), 50).locked());

    // The holder goes once the next start has found the lock held.
    const PlacementLock next(dir.path(), 30000, {[&first] { first.reset(); }});
    EXPECT_TRUE(next.locked()) << next.error();
    EXPECT_FALSE(PlacementLock(dir.path(), 50).locked());
}

// The names in folder.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// The runtime folder that a session gives its user holds the lock file, named by the folder's
// device and inode, for as long as the lock is held. A folder there that others may write is
// passed over for the user's state folder, so that no other user's file can hold a start.
TEST(PlacementLockTest, LockFileIsInTheUsersRuntimeFolderWhileItIsHeld) {
    support::TempDir dir;
    support::TempDir runtime;
    support::TempDir state;
    const support::ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", runtime.path().c_str());
    const support::ScopedEnv stateVariable("XDG_STATE_HOME", state.path().c_str());
    const auto id = platform::IdentityOfPath(dir.path());
    ASSERT_TRUE(id);
    const std::string name = std::to_string(id->device) + "-" + std::to_string(id->inode) + ".lock";
    const std::string locks = runtime / "qelwritersim";
    {
        const PlacementLock lock(dir.path(), 50);
        EXPECT_TRUE(lock.locked()) << lock.error();
        EXPECT_EQ(Names(locks), std::set<std::string>{name});
        struct stat st {};
        ASSERT_EQ(stat(locks.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
    }
    EXPECT_EQ(Names(locks), std::set<std::string>{});
    ASSERT_EQ(chmod(locks.c_str(), 0770), 0);
    {
        const PlacementLock lock(dir.path(), 50);
        EXPECT_TRUE(lock.locked()) << lock.error();
        EXPECT_EQ(Names(locks), std::set<std::string>{});
        EXPECT_EQ(Names(state / "qelwritersim"), std::set<std::string>{name});
    }
}

// Without a runtime folder (a cron job, sudo, a container) the lock is in the user's state
// folder, never in the shared temporary folder: there another user could make every name that a
// start would look for first, and so keep this user's simulators from starting.
TEST(PlacementLockTest, WithoutRuntimeFolderTheLockIsInTheStateFolder) {
    support::TempDir dir;
    support::TempDir state;
    const support::ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", nullptr);
    const support::ScopedEnv stateVariable("XDG_STATE_HOME", state.path().c_str());
    const auto id = platform::IdentityOfPath(dir.path());
    ASSERT_TRUE(id);
    const std::string name = std::to_string(id->device) + "-" + std::to_string(id->inode) + ".lock";
    const PlacementLock lock(dir.path(), 50);
    ASSERT_TRUE(lock.locked()) << lock.error();
    EXPECT_EQ(Names(state / "qelwritersim"), std::set<std::string>{name});
}

// A stop asked for while a start waits for the lock ends the wait at once, the lock not taken;
// its holder keeps it. Before, the stop went unheeded until the limit.
TEST(PlacementLockTest, StopEndsTheWait) {
    support::TempDir dir;
    const PlacementLock holder(dir.path(), 1000);
    ASSERT_TRUE(holder.locked()) << holder.error();
    std::atomic<bool> stop{false};
    const PlacementLock stopped(dir.path(), 30000, {[&stop] { stop = true; }, &stop});
    EXPECT_FALSE(stopped.locked());
    EXPECT_TRUE(stopped.stopped());
    EXPECT_FALSE(PlacementLock(dir.path(), 50).locked());
}

TEST(PlacementLockTest, FolderThatCannotBeReachedIsNamed) {
    support::TempDir dir;
    const PlacementLock lock(dir / "missing", 50);
    EXPECT_FALSE(lock.locked());
    EXPECT_EQ(lock.error(), "its folder cannot be reached: No such file or directory");
}

}  // namespace
}  // namespace qelo::writersim
