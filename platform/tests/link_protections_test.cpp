#include "platform/testsupport/link_protections.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>

#include "platform/testsupport/run_program.h"
#include "platform/testsupport/scoped_env.h"
#include "platform/testsupport/temp_dir.h"

namespace qelo::support {
namespace {

std::string Setting(const char* path) {
    std::string value;
    std::ifstream(path) >> value;
    return value;
}

// The settings are the whole machine's: a test that a signal ends while it has changed them puts
// them back on its way out, as one that ends normally does.
TEST(StockLinkProtectionsTest, SettingsComeBackWhenASignalEndsTheTest) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can set the link protections";
    const char* const symlinks = "/proc/sys/fs/protected_symlinks";
    const char* const regular = "/proc/sys/fs/protected_regular";
    const std::string oldSymlinks = Setting(symlinks), oldRegular = Setting(regular);
    if (oldSymlinks == "1" && oldRegular == "2")
        GTEST_SKIP() << "the machine has the stock settings already: no change to see";
    for (const int signal : {SIGINT, SIGTERM, SIGABRT}) {
        SCOPED_TRACE(signal);
        const pid_t pid = ::fork();
        if (pid == 0) {
            StockLinkProtections protections;
            if (!protections.ok()) ::_exit(77);
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "the kernel's link protections cannot be set here";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_EQ(Setting(symlinks), oldSymlinks);
        EXPECT_EQ(Setting(regular), oldRegular);
    }
}

// The lock file has a name every user knows: one that another user made or may write, or a link
// to another file, is refused before anything is read from it or written to it. Before, a link
// there let the lock's values overwrite the file it led to, and another user's lock file gave the
// values that the machine was "restored" to.
TEST(StockLinkProtectionsTest, LockFileThatIsNotTheRunnersOwnIsRefused) {
    const TempDir dir;
    const ScopedEnv tmp("TMPDIR", dir.path().c_str());
    const std::string lock = dir / "qelo-link-protections.lock";
    const std::string victim = dir / "victim";
    const unsigned other = ::geteuid() == kOtherUser ? 0 : kOtherUser;
    const struct {
        const char* what;
        std::function<bool()> plant;  // false: cannot be set up here
    } cases[] = {
        {"symbolic link", [&] { return ::symlink(victim.c_str(), lock.c_str()) == 0; }},
        {"hard link", [&] { return ::link(victim.c_str(), lock.c_str()) == 0; }},
        {"file others may write",
         [&] { return WriteText(lock, "0 0\n") && ::chmod(lock.c_str(), 0666) == 0; }},
        {"another user's file",
         [&] {
             return WriteText(lock, "0 0\n") && ::chmod(lock.c_str(), 0600) == 0 &&
                    ::chown(lock.c_str(), other, other) == 0;
         }},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(lock.c_str());
        ASSERT_TRUE(WriteText(victim, "precious\n"));
        if (!c.plant()) {
            skipped += std::string(" ") + c.what;
            continue;
        }
        const std::string planted = ReadText(lock);
        {
            const StockLinkProtections protections;
            EXPECT_FALSE(protections.ok());
            EXPECT_EQ(protections.why(), lock + ": is not this user's own lock file");
        }
        EXPECT_EQ(ReadText(victim), "precious\n");
        EXPECT_EQ(ReadText(lock), planted);
    }
    if (!skipped.empty()) GTEST_SKIP() << "cannot be set up here:" << skipped;
}

}  // namespace
}  // namespace qelo::support
