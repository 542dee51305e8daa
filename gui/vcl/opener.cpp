#include "gui/vcl/opener.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace vcl {
namespace {

constexpr const char* kOpener = "xdg-open";

// The spawn attributes, released on every way out.
class SpawnAttributes {
  public:
    explicit SpawnAttributes(short flags) {
        posix_spawnattr_init(&attributes_);
        posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
};

// One running opener: its process descriptor becomes readable when it ends, so the UI thread
// learns of the end from its event loop and never blocks on it.
class OpenerWatch : public QObject {
  public:
    OpenerWatch(pid_t pid, int pidfd, std::function<void()> failed)
        : QObject(QCoreApplication::instance()),
          pid_(pid),
          pidfd_(pidfd),
          failed_(std::move(failed)),
          notifier_(pidfd, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { Ended(); });
    }
    ~OpenerWatch() override { close(pidfd_); }
    OpenerWatch(const OpenerWatch&) = delete;
    OpenerWatch& operator=(const OpenerWatch&) = delete;

  private:
    void Ended() {
        notifier_.setEnabled(false);
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid_, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r != pid_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed_();
        deleteLater();
    }

    pid_t pid_;
    int pidfd_;
    std::function<void()> failed_;
    QSocketNotifier notifier_;
};

}  // namespace

void StartOpener(const std::string& target, std::function<void()> failed) {
    std::string program = kOpener;
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    // In a session of its own, as a detached start had it: the viewer that the opener starts
    // is not the workbench's and outlives it, and a Ctrl+C on the workbench's console stays there.
    const SpawnAttributes attributes(POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, kOpener, nullptr, attributes.get(), argv, environ);
    if (error != 0) {
        std::fprintf(stderr, "%s: cannot be started to open \"%s\": %s\n", kOpener, target.c_str(),
                     std::strerror(error));
        failed();
        return;
    }
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // A kernel without process descriptors: the opener's result cannot reach the event
        // loop, but it is still waited for.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return;
    }
    new OpenerWatch(pid, pidfd, std::move(failed));
}

}  // namespace vcl
