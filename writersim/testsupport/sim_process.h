// qelwritersim run as a program for a test or a benchmark: in the background, on a socket in a
// folder of its own, killed when its owner ends, whatever happened.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/spawn.h"
#include "platform/testsupport/run_program.h"
#include "platform/unique_fd.h"

namespace qelo::writersim {

// How long a simulator may take to make its socket on a loaded machine.
constexpr int SimStartLimitMs = 30000;

// The simulator running in the background; killed when the test ends, whatever happened.
class SimProcess {
  public:
    // Its output goes nowhere, or, with captureOutput, into a pipe that Output() reads: a
    // simulator left behind by a crashed test must not hold the test runner's pipes. launcher,
    // when given, is the command that starts it (a shell that sets a limit, say).
    explicit SimProcess(std::vector<std::string> args, bool captureOutput = false,
                        std::vector<std::string> launcher = {}) {
        args.insert(args.begin(), support::DistTool("qelwritersim"));
        args.insert(args.begin(), launcher.begin(), launcher.end());
        platform::SpawnOptions options;
        options.hideConsole = true;
        int out[2] = {-1, -1};
        if (captureOutput && pipe2(out, O_CLOEXEC) == 0) {
            output_.reset(out[0]);
            options.outputTo = out[1];
        }
        const platform::UniqueFd writeEnd(out[1]);
        spawnError_ = platform::SpawnProgram(args, options, pid_);
        if (spawnError_ != 0) pid_ = -1;
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    // Asks it to end and waits for it; returns its exit status, or -1.
    int Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            Reap(0);
        }
        return exitStatus_;
    }
    // Waits for it to end by itself; returns its exit status, or -1.
    int Wait() {
        if (pid_ > 0) Reap(0);
        return exitStatus_;
    }
    // True once it has ended, by itself or by Stop.
    bool Ended() { return pid_ <= 0 || Reap(WNOHANG); }
    // Waits until a socket is at path; false, with the reason on standard error, if the
    // simulator ends first or has made none within the limit.
    bool WaitForSocket(const std::string& path, int limitMs = SimStartLimitMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            struct stat st {};
            if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
            if (spawnError_ != 0) {
                std::fprintf(stderr, "qelwritersim cannot be started: %s\n",
                             std::strerror(spawnError_));
                return false;
            }
            if (Ended()) {
                std::fprintf(stderr, "qelwritersim ended with %d before it made %s\n", exitStatus_,
                             path.c_str());
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                std::fprintf(stderr, "qelwritersim made no socket %s within %d ms\n", path.c_str(),
                             limitMs);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // With captureOutput: what it printed until its output holds `until` or ends (it ended),
    // or until limitMs passed.
    std::string Output(const std::string& until, int limitMs = SimStartLimitMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (output_ && text_.find(until) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{output_.get(), POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count()))) <= 0) break;
            char chunk[256];
            const ssize_t n = read(output_.get(), chunk, sizeof chunk);
            if (n <= 0) break;
            text_.append(chunk, static_cast<size_t>(n));
        }
        return text_;
    }

  private:
    bool Reap(int options) {
        int status = 0;
        if (waitpid(pid_, &status, options) != pid_) return false;
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    pid_t pid_ = -1;
    int spawnError_ = 0;
    int exitStatus_ = -1;
    platform::UniqueFd output_;  // the read end of its output, with captureOutput
    std::string text_;
};

// The simulator program on a socket in a folder of its own, given further options.
struct RunningSim {
    explicit RunningSim(std::vector<std::string> options)
        : socketPath(dir / "writer.sock"), sim(WithSocket(socketPath, std::move(options))) {}
    static std::vector<std::string> WithSocket(const std::string& path,
                                               std::vector<std::string> options) {
        options.insert(options.begin(), {"--socket", path});
        return options;
    }
    bool Ready() { return sim.WaitForSocket(socketPath); }
    support::TempDir dir;
    std::string socketPath;
    SimProcess sim;
};

}  // namespace qelo::writersim
