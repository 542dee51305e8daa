#include "gui/vcl/opener.h"

#include <sys/wait.h>
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/spawn.h"

namespace vcl {
namespace {

constexpr const char* kOpener = "xdg-open";

// One running opener. A thread of its own waits for the opener to end, leaving it unreaped, and
// tells the UI thread, which reaps it and reports a failure: one way on every kernel, and an
// opener found reaped has had its failure shown.
class OpenerWatch : public QObject {
  public:
    OpenerWatch(pid_t pid, std::function<void()> failed)
        : QObject(QCoreApplication::instance()),
          pid_(pid),
          failed_(std::move(failed)),
          link_(std::make_shared<Link>()) {
        link_->watch = this;
        std::thread([pid, link = link_] {
            siginfo_t info{};
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
                   errno == EINTR) {
            }
            const std::lock_guard<std::mutex> lock(link->mutex);
            if (link->watch) {
                QMetaObject::invokeMethod(
                    link->watch, [watch = link->watch] { watch->Ended(); }, Qt::QueuedConnection);
            }
        }).detach();
    }
    ~OpenerWatch() override {
        const std::lock_guard<std::mutex> lock(link_->mutex);
        link_->watch = nullptr;
    }
    OpenerWatch(const OpenerWatch&) = delete;
    OpenerWatch& operator=(const OpenerWatch&) = delete;

  private:
    // What the waiting thread may still reach: the watch until the application deletes it (an
    // opener may outlive the workbench).
    struct Link {
        std::mutex mutex;
        OpenerWatch* watch = nullptr;
    };

    void Ended() {
        // An opener killed by a signal, or one that cannot be waited for, failed as well.
        if (qelo::platform::WaitForExitStatus(pid_) != 0) failed_();
        deleteLater();
    }

    pid_t pid_;
    std::function<void()> failed_;
    std::shared_ptr<Link> link_;
};

}  // namespace

void StartOpener(const std::string& target, std::function<void()> failed) {
    qelo::platform::SpawnOptions options;
    options.searchPath = true;
    // In a session of its own, as a detached start had it: the viewer that the opener starts
    // is not the workbench's and outlives it, and a Ctrl+C on the workbench's console stays there.
    options.newSession = true;
    pid_t pid = 0;
    if (const int error = qelo::platform::SpawnProgram({kOpener, target}, options, pid)) {
        std::fprintf(stderr, "%s: cannot be started to open \"%s\": %s\n", kOpener, target.c_str(),
                     std::strerror(error));
        failed();
        return;
    }
    new OpenerWatch(pid, std::move(failed));
}

}  // namespace vcl
