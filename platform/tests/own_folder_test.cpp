// The folder of the user's own where locks and kept files go: never one that another user made or
// may write, whatever stands at its name.
#include "platform/own_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/tests/scratch_folder.h"
#include "platform/testsupport/scoped_env.h"

namespace qelo::platform {
namespace {

// The user's folder variables for a scope; nullopt: unset.
struct FolderVariables {
    FolderVariables(const std::optional<std::string>& runtime,
                    const std::optional<std::string>& state, const std::optional<std::string>& home)
        : runtime_("XDG_RUNTIME_DIR", runtime),
          state_("XDG_STATE_HOME", state),
          home_("HOME", home) {}
    support::ScopedEnv runtime_, state_, home_;
};

using OwnFolderTest = ScratchFolderTest;

// Which folder is taken: the runtime folder's or the state folder's, in the order that the use
// asks for, and the other where the first is none of the user's own. What is taken is made 0700,
// and the descriptor stands for the folder the path names.
TEST_F(OwnFolderTest, RuntimeOrStateFolderInTheOrderAskedAndNeverOneOthersMayWrite) {
    const std::string runtime = dir_ + "/runtime";
    const std::string home = dir_ + "/home";
    const std::string homeState = home + "/.local/state/locks";
    const std::string state = dir_ + "/state/inner";  // made with its parent
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::optional<std::string> runtime, state;
        FolderLife life;
        std::function<void()> before;  // what stands there beforehand
        std::string expected;
    } cases[] = {
        {"the runtime folder first", runtime, state, FolderLife::Session, {}, runtime + "/locks"},
        {"the state folder first", runtime, state, FolderLife::Lasting, {}, state + "/locks"},
        {"no runtime folder", std::nullopt, state, FolderLife::Session, {}, state + "/locks"},
        {"a runtime folder that is not a path",
         std::string("relative"),
         state,
         FolderLife::Session,
         {},
         state + "/locks"},
        {"no state folder: the home's",
         std::nullopt,
         std::nullopt,
         FolderLife::Lasting,
         {},
         homeState},
        {"the runtime one may be written by others", runtime, state, FolderLife::Session,
         [&] { chmod((runtime + "/locks").c_str(), 0777); }, state + "/locks"},
        {"the runtime one is a link to one of the user's own", runtime, state, FolderLife::Session,
         [&] {
             std::filesystem::remove_all(runtime + "/locks");
             std::filesystem::create_directory(dir_ + "/elsewhere");
             std::filesystem::create_directory_symlink(dir_ + "/elsewhere", runtime + "/locks");
         },
         state + "/locks"},
        {"the runtime one is a file", runtime, state, FolderLife::Session,
         [&] {
             std::filesystem::remove_all(runtime + "/locks");
             std::ofstream(runtime + "/locks") << "a file";
         },
         state + "/locks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        const FolderVariables variables(c.runtime, c.state, home);
        const OwnFolder folder = OpenOwnFolder("locks", c.life);
        ASSERT_TRUE(folder) << folder.error;
        EXPECT_EQ(folder.path, c.expected);
        EXPECT_EQ(folder.error, "");
        struct stat st {};
        ASSERT_EQ(lstat(c.expected.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_TRUE(SameFile(IdentityOf(folder.fd.get()), IdentityOf(st)));
    }
    // The state folder's parents are the user's alone too.
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Where neither folder will do, there is none, and the reason names each one tried.
TEST_F(OwnFolderTest, NoneWithTheReasonOfEach) {
    const std::string runtime = dir_ + "/runtime";
    const std::string state = dir_ + "/state";
    for (const std::string& base : {runtime, state}) {
        ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((base + "/locks").c_str(), 0700), 0);
        ASSERT_EQ(chmod((base + "/locks").c_str(), 0770), 0);
    }
    {
        const FolderVariables variables(runtime, state, dir_);
        const OwnFolder folder = OpenOwnFolder("locks");
        EXPECT_FALSE(folder);
        EXPECT_EQ(folder.error, runtime + "/locks may be written by others; " + state +
                                    "/locks may be written by others");
    }
    // A home that is no folder, and no runtime folder.
    const std::string file = dir_ + "/file";
    std::ofstream(file) << "no folder";
    const FolderVariables variables(std::nullopt, std::nullopt, file);
    const OwnFolder folder = OpenOwnFolder("locks");
    EXPECT_FALSE(folder);
    EXPECT_EQ(folder.error,
              "no runtime folder ($XDG_RUNTIME_DIR); " + file + "/.local/state: Not a directory");
}

// A folder at the name that another user made is none of this user's own, even with mode 0700:
// its owner could put files there.
TEST_F(OwnFolderTest, FolderOfAnotherUserIsRefused) {
    const std::string runtime = dir_ + "/runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((runtime + "/locks").c_str(), 0700), 0);
    const uid_t other = geteuid() == 65534 ? 0 : 65534;
    if (chown((runtime + "/locks").c_str(), other, other) != 0)
        GTEST_SKIP() << "this user cannot give a folder to another: " << std::strerror(errno);
    const std::string file = dir_ + "/file";
    std::ofstream(file) << "no folder";
    const FolderVariables variables(runtime, std::nullopt, file);
    const OwnFolder folder = OpenOwnFolder("locks");
    EXPECT_FALSE(folder);
    EXPECT_EQ(folder.error.rfind(runtime + "/locks belongs to another user; ", 0), 0u)
        << folder.error;
}

}  // namespace
}  // namespace qelo::platform
