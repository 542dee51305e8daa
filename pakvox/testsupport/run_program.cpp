/*
 * Runs a program as a child process with a time limit and collects its exit status and both output
 * streams, and also supplies temporary folders and the location of the installed programs. The
 * streams go to files in a temporary folder rather than pipes, so a child with much output never
 * blocks on a full pipe while the parent only polls for its end.
 */
#include "pakvox/testsupport/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pakvox::testing {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, int timeoutMs,
                      const std::string& workDir) {
    TempDir capture;
    std::string outPath = capture / "out", errPath = capture / "err";
    ProgramRun run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order they were added, so the change of folder affects neither of
    // the capture files opened before it.
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // No search of PATH takes place: args[0] must be a path to the program, so argv may not be
    // empty.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    run.started = true;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int wstatus = 0;
    for (;;) {
        pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child still has to be waited for, or it would remain as a zombie.
            waitpid(pid, &wstatus, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(wstatus)) {
        int code = WEXITSTATUS(wstatus);
        // Codes from 128 up are read as negative numbers: 255 becomes -1.
        run.status = code >= 128 ? code - 256 : code;
    } else {
        // A child ended by a signal has no exit code and gets this fixed status. After a timeout,
        // timedOut tells the two apart.
        run.status = 98;
    }
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return run;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pakvox-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so pattern holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string DistDir() {
    // The environment wins over the compiled-in folder, and an empty variable counts as unset.
    const char* env = std::getenv("QELO_DIST_DIR");
    if (env && *env) return env;
#ifdef QELO_DIST_DIR
    return QELO_DIST_DIR;
#else
    return "build/dist";
#endif
}

}  // namespace pakvox::testing
