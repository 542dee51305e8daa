/*
 * Runs the simulator as a child process and follows it through two channels: a pipe collects what
 * it prints, and waitpid gives its exit status. Construction starts the child, the waiting methods
 * read the pipe into one growing text, and each path that collects the child clears its pid, so
 * later calls neither signal nor wait for it again. RunningSim adds a folder and a socket path
 * that must exist before the child starts.
 */
#include "writersim/testsupport/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/spawn.h"
#include "platform/testsupport/run_program.h"

namespace qelo::support {
namespace {

std::string SocketParent() {
    const std::string usual = std::filesystem::temp_directory_path().string();
    // The added part is 24 characters, and the strict comparison keeps one byte for the
    // terminating null: with a 108-byte sun_path, a folder name of 83 characters still fits and
    // one of 84 falls back to /tmp.
    return (usual + "/qelo-XXXXXX/writer.sock").size() < sizeof(sockaddr_un::sun_path) ? usual
                                                                                       : "/tmp";
}

std::vector<std::string> WithSocket(const std::string& path, std::vector<std::string> options) {
    options.insert(options.begin(), {"--socket", path});
    return options;
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> args, std::vector<std::string> launcher) {
    args.insert(args.begin(), DistTool("qelwritersim"));
    // Inserted last so that it comes first: launcher, program, then the program's own arguments.
    args.insert(args.begin(), launcher.begin(), launcher.end());
    platform::SpawnOptions options;
    options.hideConsole = true;
    int out[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) {
        spawnError_ = errno;
        return;
    }
    output_.reset(out[0]);
    // Closed when the constructor returns. If this process kept a write end open, reading would
    // never meet the end of the output.
    const platform::UniqueFd writeEnd(out[1]);
    options.outputTo = writeEnd.get();
    spawnError_ = platform::SpawnProgram(args, options, pid_);
    if (spawnError_ != 0) pid_ = -1;
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int SimProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        Reap(0);
    }
    return exitStatus_;
}

int SimProcess::Wait() {
    if (pid_ > 0) Reap(0);
    return exitStatus_;
}

// Also true for a program that never started.
bool SimProcess::Ended() {
    return pid_ <= 0 || Reap(WNOHANG);
}

std::string SimProcess::WhyNotListening(const std::string& path, int limitMs) {
    if (spawnError_ != 0)
        return "qelwritersim cannot be started: " + std::string(std::strerror(spawnError_));
    // The newline keeps a longer path that begins with this one from matching.
    const std::string listening = "listening on " + path + "\n";
    if (Output(listening, limitMs).find(listening) != std::string::npos) return {};
    // The output can close shortly before the exit can be collected, so a check without waiting
    // might still find the child running.
    if (outputEnded_) Wait();
    if (Ended())
        return "qelwritersim ended with " + std::to_string(exitStatus_) +
               " before it listened on " + path + (text_.empty() ? "" : ": " + text_);
    return "qelwritersim did not listen on " + path + " within " + std::to_string(limitMs) + " ms";
}

bool SimProcess::WaitForSocket(const std::string& path, int limitMs) {
    const std::string why = WhyNotListening(path, limitMs);
    if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    return why.empty();
}

std::string SimProcess::Output(const std::string& until, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (output_ && text_.find(until) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{output_.get(), POLLIN, 0};
        // Once the deadline has passed the timeout is 0, which still picks up output that is
        // already there.
        if (poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count()))) <= 0) break;
        char chunk[256];
        const ssize_t n = read(output_.get(), chunk, sizeof chunk);
        outputEnded_ = n == 0;
        if (n <= 0) break;
        text_.append(chunk, static_cast<size_t>(n));
    }
    return text_;
}

bool SimProcess::Reap(int options) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, which gives false here.
    if (waitpid(pid_, &status, options) != pid_) return false;
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

// Members are destroyed in reverse order, so the process is killed before its folder object goes.
RunningSim::RunningSim(std::vector<std::string> options, std::vector<std::string> launcher)
    : dir("qelo-", SocketParent()),
      socketPath(dir / "writer.sock"),
      sim(WithSocket(socketPath, std::move(options)), std::move(launcher)) {}

}  // namespace qelo::support
