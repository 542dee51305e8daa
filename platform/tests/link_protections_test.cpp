#include "platform/testsupport/link_protections.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace qelo::support
