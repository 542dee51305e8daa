// qelwritersim run as a program for a test or a benchmark: in the background, on a socket in a
// folder of its own, killed when its owner ends, whatever happened.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/testsupport/temp_dir.h"
#include "platform/unique_fd.h"

namespace qelo::support {

// How long a simulator may take to make its socket on a loaded machine.
constexpr int SimStartLimitMs = 30000;

// The simulator running in the background; killed when the test ends, whatever happened.
class SimProcess {
  public:
    // Its output goes into a pipe of its own that says when it listens and that Output() reads:
    // a simulator left behind by a crashed test must not hold the test runner's pipes. launcher,
    // when given, is the command that starts it (a shell that sets a limit, say).
    explicit SimProcess(std::vector<std::string> args, std::vector<std::string> launcher = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    // Asks it to end and waits for it; returns its exit status, or -1.
    int Stop();
    // Waits for it to end by itself; returns its exit status, or -1.
    int Wait();
    // True once it has ended, by itself or by Stop.
    bool Ended();
    // Waits until it says that it listens on path. Empty then, or why it does not: it ended
    // first, or listened on nothing within the limit.
    std::string WhyNotListening(const std::string& path, int limitMs = SimStartLimitMs);
    // WhyNotListening, the reason on standard error.
    bool WaitForSocket(const std::string& path, int limitMs = SimStartLimitMs);
    // What it printed until its output holds `until` or ends (it ended), or until limitMs
    // passed.
    std::string Output(const std::string& until, int limitMs = SimStartLimitMs);
    // Once it has ended: all that it printed.
    std::string OutputToTheEnd() { return Output(std::string(1, '\0')); }

  private:
    bool Reap(int options);
    pid_t pid_ = -1;
    int spawnError_ = 0;
    int exitStatus_ = -1;
    platform::UniqueFd output_;  // the read end of its output
    bool outputEnded_ = false;   // it closed its output: it ended, or is about to
    std::string text_;
};

// The simulator program on a socket in a folder of its own, given further options and, when
// given, the command that starts it; it says when it listens. The folder is a short one under
// /tmp where the system's temporary folder's name leaves too little room for a socket's path.
struct RunningSim {
    explicit RunningSim(std::vector<std::string> options, std::vector<std::string> launcher = {});
    // False, with the reason on standard error or in why, when it does not come to listen.
    bool Ready() { return sim.WaitForSocket(socketPath); }
    bool Ready(std::string& why) {
        why = sim.WhyNotListening(socketPath);
        return why.empty();
    }
    TempDir dir;
    std::string socketPath;
    SimProcess sim;
};

}  // namespace qelo::support
