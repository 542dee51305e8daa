#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

extern char** environ;

namespace qelo::platform {
namespace {

// The spawn attributes, released on every way out.
class SpawnAttributes {
  public:
    SpawnAttributes() { initialized_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (initialized_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // Default signals in the child, and a session of its own when asked; 0 or an errno value.
    int SetUp(bool newSession) {
        if (!initialized_) return ENOMEM;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (newSession) flags |= POSIX_SPAWN_SETSID;
        if (const int e = posix_spawnattr_setsigmask(&attributes_, &none)) return e;
        if (const int e = posix_spawnattr_setsigdefault(&attributes_, &all)) return e;
        return posix_spawnattr_setflags(&attributes_, flags);
    }
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
    bool initialized_ = false;
};

// The file actions, released on every way out.
class FileActions {
  public:
    FileActions() { initialized_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (initialized_) posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // The standard streams, hidden when asked, and nothing else; 0 or an errno value.
    int SetUp(bool hideConsole) {
        if (!initialized_) return ENOMEM;
        if (hideConsole) {
            if (const int e = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null",
                                                               O_RDONLY, 0))
                return e;
            if (const int e = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO,
                                                               "/dev/null", O_WRONLY, 0))
                return e;
            if (const int e =
                    posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO))
                return e;
        }
        // Descriptors that other threads open meanwhile are closed as well, which marking them
        // close-on-exec beforehand could not promise.
        return posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool initialized_ = false;
};

}  // namespace

int SpawnProgram(const std::vector<std::string>& args, const SpawnOptions& options, pid_t& pid) {
    if (args.empty() || args[0].empty()) return ENOENT;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    if (const int e = attributes.SetUp(options.newSession)) return e;
    FileActions actions;
    if (const int e = actions.SetUp(options.hideConsole)) return e;
    const auto spawn = options.searchPath ? posix_spawnp : posix_spawn;
    return spawn(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ);
}

std::optional<int> WaitForExitStatus(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r != pid || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace qelo::platform
