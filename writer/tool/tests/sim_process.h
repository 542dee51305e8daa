// The simulator program serving on a socket in a folder of its own while a test runs the writer
// tools against it; killed when the test ends, whatever happened.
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

namespace qelo::writer::testing {

class SimProcess {
  public:
    // options: qelwritersim's options after --socket.
    explicit SimProcess(std::vector<std::string> options) : socketPath_(dir_ / "writer.sock") {
        options.insert(options.begin(),
                       {support::DistTool("qelwritersim"), "--socket", socketPath_});
        std::vector<char*> argv;
        for (std::string& a : options) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard error too: a simulator left behind by a crashed test must not hold the test's
        // pipes, on which the test runner waits.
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
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Waits up to 5 s for the socket.
    bool Ready() const {
        for (int i = 0; i < 500 && pid_ > 0; ++i) {
            struct stat st {};
            if (stat(socketPath_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Asks it to end (it saves the chip then) and waits up to 5 s; its exit status, or -1.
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
    const std::string& socketPath() const { return socketPath_; }

  private:
    support::TempDir dir_;
    std::string socketPath_;
    pid_t pid_ = -1;
};

}  // namespace qelo::writer::testing
