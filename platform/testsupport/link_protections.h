// Test support for what touches shared folders: the kernel's link protections as a stock Debian
// kernel sets them, and a second user who leaves files and links there.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace qelo::support {

// For its life, fs.protected_symlinks=1 and fs.protected_regular=2, as a stock Debian kernel has
// them; the old values come back when it ends, and also when a signal (SIGINT, SIGTERM, SIGABRT,
// SIGHUP, SIGQUIT) or exit() ends the process first; a process killed outright leaves them in the
// lock file, whence the next test puts them back. Tests that set them hold one lock meanwhile, so
// that two of them running at once do not undo each other; CTest runs them alone, since they
// change what every other test on the machine meets. Only root can set them.
class StockLinkProtections {
  public:
    StockLinkProtections();
    ~StockLinkProtections();
    StockLinkProtections(const StockLinkProtections&) = delete;
    StockLinkProtections& operator=(const StockLinkProtections&) = delete;

    bool ok() const { return why_.empty(); }
    // Why they cannot be set here.
    const std::string& why() const { return why_; }

  private:
    platform::UniqueFd lock_;
    std::string oldSymlinks_, oldRegular_;
    std::string why_;
};

// The unprivileged user a test plays the other user with.
inline constexpr unsigned kOtherUser = 65534;  // nobody
inline constexpr unsigned kOtherGroup = 65534;

// Runs what in a child process as kOtherUser, with groups as its supplementary groups (root only):
// true when it returned true.
bool AsOtherUser(const std::function<bool()>& what, const std::vector<gid_t>& groups = {});

// A new folder under the system's temporary folder that every user may write, with the sticky bit,
// as /tmp itself: "" when it cannot be made.
std::string MakeSharedFolder();

}  // namespace qelo::support

// At the start of a test that needs the stock link protections and a second user: goes on as root
// with them set for the rest of the test; otherwise the test is skipped with the reason.
#define QELO_WITH_STOCK_LINK_PROTECTIONS(name)                    \
    if (::geteuid() != 0) {                                       \
        GTEST_SKIP() << "only root can set the link protections"; \
    }                                                             \
    ::qelo::support::StockLinkProtections name;                   \
    if (!name.ok()) {                                             \
        GTEST_SKIP() << name.why();                               \
    }                                                             \
    static_assert(true, "")
