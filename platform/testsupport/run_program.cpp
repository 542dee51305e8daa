#include "platform/testsupport/run_program.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/spawn.h"
#include "platform/unique_fd.h"

namespace qelo::support {
namespace {

// A file without a name that takes what the program writes to one of its streams.
platform::UniqueFd CaptureFile(const char* stream) {
    platform::UniqueFd fd(memfd_create(stream, MFD_CLOEXEC));
    if (!fd)
        throw std::runtime_error(std::string("no file for a program's ") + stream + ": " +
                                 std::strerror(errno));
    return fd;
}

// A descriptor that polls readable once the child pid has ended, before it is reaped.
platform::UniqueFd ChildEndHandle(pid_t pid) {
    return platform::UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

std::string Captured(const platform::UniqueFd& fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = pread(fd.get(), chunk, sizeof chunk, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, int timeoutMs) {
    const platform::UniqueFd out = CaptureFile("output"), err = CaptureFile("errors");
    platform::SpawnOptions options;
    options.hideConsole = true;
    options.outputTo = out.get();
    options.errorsTo = err.get();
    options.folder = dir;
    std::vector<std::string> command = {program};
    command.insert(command.end(), args.begin(), args.end());
    pid_t pid = -1;
    if (const int e = platform::SpawnProgram(command, options, pid))
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(e));
    const std::optional<int> status = WaitOrKill(pid, timeoutMs);
    ProgramRun run;
    run.exitCode = status ? static_cast<signed char>(*status) : kProgramKilled;
    run.out = Captured(out);
    run.err = Captured(err);
    return run;
}

std::optional<int> WaitOrKill(pid_t pid, int timeoutMs) {
    // Without a handle (a kernel older than 5.3) the wait has no time-out of its own; the test
    // runner's still ends a hanging test.
    if (const platform::UniqueFd ended = ChildEndHandle(pid)) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{ended.get(), POLLIN, 0};
            const int r = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) kill(pid, SIGKILL);
            break;
        }
    }
    return platform::WaitForExitStatus(pid);
}

std::string DistTool(const std::string& name) {
    const char* dist = std::getenv("QELO_DIST_DIR");
    return std::string(dist ? dist : QELO_DIST_DIR) + "/bin/" + name;
}

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    f.close();  // a write error may show only when the file is closed
    return static_cast<bool>(f);
}

}  // namespace qelo::support
