// For the tests of programs that start children: what a parent might hand down by mistake, and a
// child that reports what it got.
#pragma once

#include <signal.h>
#include <string>

namespace qelo::support {

// While it lives, the calling thread holds a descriptor open without close-on-exec, blocks
// SIGUSR2 and ignores SIGUSR1; all three are undone when it goes.
class ParentClutter {
  public:
    explicit ParentClutter(const std::string& heldFile);
    ~ParentClutter();
    ParentClutter(const ParentClutter&) = delete;
    ParentClutter& operator=(const ParentClutter&) = delete;
    bool ok() const { return held_ >= 0 && masked_; }

  private:
    int held_ = -1;
    bool masked_ = false;
    sigset_t oldMask_{};
    struct sigaction oldAction_ {};
};

// A bash script (bash, since dash unblocks every signal when it starts) that writes into report
// the descriptors that ls finds open in a child of it and that child's blocked and ignored
// signals, the C library's own two (32 and 33, which no program can set) left out. It names its
// programs by path, so it runs with any PATH.
std::string InheritanceReportScript(const std::string& report);

// The report of a child that got only the standard streams and default signals: ls itself holds
// one more descriptor, the folder it lists.
extern const char* const kNothingInherited;

}  // namespace qelo::support
