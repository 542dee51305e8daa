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

// A spawn attribute or file-action object, released on every way out.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
  public:
    SpawnObject() : initialized_(Init(&object_) == 0) {}
    ~SpawnObject() {
        if (initialized_) Destroy(&object_);
    }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    // Nothing when it could not be made.
    T* get() { return initialized_ ? &object_ : nullptr; }

  private:
    T object_{};
    bool initialized_;
};
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;
using FileActions = SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                posix_spawn_file_actions_destroy>;

// Default signals in the child, and a session of its own when asked; 0 or an errno value.
int SetUpSignals(posix_spawnattr_t* attributes, bool newSession) {
    if (!attributes) return ENOMEM;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession) flags |= POSIX_SPAWN_SETSID;
    if (const int e = posix_spawnattr_setsigmask(attributes, &none)) return e;
    if (const int e = posix_spawnattr_setsigdefault(attributes, &all)) return e;
    return posix_spawnattr_setflags(attributes, flags);
}

// The standard streams, hidden or sent elsewhere when asked, the working folder, and no other
// descriptor; 0 or an errno value.
int SetUpDescriptors(posix_spawn_file_actions_t* actions, const SpawnOptions& options) {
    if (!actions) return ENOMEM;
    // The caller's descriptors lie above the standard streams: none is replaced before it is taken.
    if (options.outputTo >= 0) {
        if (const int e =
                posix_spawn_file_actions_adddup2(actions, options.outputTo, STDOUT_FILENO))
            return e;
    } else if (options.hideConsole) {
        if (const int e =
                posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0))
            return e;
    }
    if (options.errorsTo >= 0) {
        if (const int e = posix_spawn_file_actions_adddup2(actions, options.errorsTo, STDERR_FILENO))
            return e;
    } else if (options.outputTo >= 0 || options.hideConsole) {
        if (const int e = posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, STDERR_FILENO))
            return e;
    }
    if (options.inputFrom >= 0) {
        if (const int e = posix_spawn_file_actions_adddup2(actions, options.inputFrom, STDIN_FILENO))
            return e;
    } else if (options.hideConsole) {
        if (const int e =
                posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0))
            return e;
    }
    if (!options.folder.empty()) {
        if (const int e = posix_spawn_file_actions_addchdir_np(actions, options.folder.c_str()))
            return e;
    }
    // Descriptors that other threads open meanwhile are closed as well, which marking them
    // close-on-exec beforehand could not promise.
    return posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
}

}  // namespace

int SpawnProgram(const std::vector<std::string>& args, const SpawnOptions& options, pid_t& pid) {
    if (args.empty() || args[0].empty()) return ENOENT;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    if (const int e = SetUpSignals(attributes.get(), options.newSession)) return e;
    FileActions actions;
    if (const int e = SetUpDescriptors(actions.get(), options)) return e;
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
