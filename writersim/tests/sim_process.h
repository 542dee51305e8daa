// qelwritersim run as a program for a test or a benchmark: in the background, on a socket in a
// folder of its own, killed when its owner ends, whatever happened.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "imagetools/support/run_program.h"

extern char** environ;

namespace qelo::writersim {

// The simulator running in the background; killed when the test ends, whatever happened.
class SimProcess {
  public:
    explicit SimProcess(std::vector<std::string> args) {
        args.insert(args.begin(), support::DistTool("qelwritersim"));
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Its output goes nowhere: a simulator left behind by a crashed test must not hold the
        // test's pipes, on which the test runner waits.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Asks it to end and waits up to 5 s; returns its exit status, or -1.
    int Stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
};

inline bool WaitForSocket(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The simulator program on a socket in a folder of its own, given further options.
struct RunningSim {
    explicit RunningSim(std::vector<std::string> options)
        : socketPath(dir / "writer.sock"), sim(WithSocket(socketPath, std::move(options))) {}
    static std::vector<std::string> WithSocket(const std::string& path,
                                               std::vector<std::string> options) {
        options.insert(options.begin(), {"--socket", path});
        return options;
    }
    bool Ready() const { return WaitForSocket(socketPath); }
    support::TempDir dir;
    std::string socketPath;
    SimProcess sim;
};

}  // namespace qelo::writersim
