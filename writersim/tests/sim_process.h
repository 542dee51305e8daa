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
    // Asks it to end and waits for it; returns its exit status, or -1.
    int Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            Reap(0);
        }
        return exitStatus_;
    }
    // True once it has ended, by itself or by Stop.
    bool Ended() { return pid_ <= 0 || Reap(WNOHANG); }
    // Waits until a socket is at path, however long a loaded machine takes to start the
    // simulator; false if the simulator ends first.
    bool WaitForSocket(const std::string& path) {
        for (;;) {
            struct stat st {};
            if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
            if (Ended()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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
    int exitStatus_ = -1;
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
