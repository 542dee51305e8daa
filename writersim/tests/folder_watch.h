// The names made in a folder, in order, as the kernel tells of them: a test learns of a step of
// the simulator the moment it happens, without looking again and again.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace qelo::writersim {

class FolderWatch {
  public:
    explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (!fd_ || inotify_add_watch(fd_.get(), folder.c_str(), IN_CREATE) < 0)
            error_ = std::strerror(errno);
    }
    // Empty when the folder is watched; else why it is not.
    const std::string& error() const { return error_; }

    // The names made since the last look, in order; waits up to waitMs for one when there is none.
    std::vector<std::string> Made(int waitMs = 0) {
        if (pending_.empty()) Read(waitMs);
        std::vector<std::string> names(pending_.begin(), pending_.end());
        pending_.clear();
        return names;
    }
    // Whether name is made before limitMs pass without any name made; the names made before it
    // are passed over, those after it kept for the next look.
    bool WaitFor(const std::string& name, int limitMs) {
        for (;;) {
            if (pending_.empty() && !Read(limitMs)) return false;
            const std::string made = pending_.front();
            pending_.pop_front();
            if (made == name) return true;
        }
    }

  private:
    // Takes what the kernel has told, waiting up to waitMs for it; false when it told nothing.
    bool Read(int waitMs) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return false;
        alignas(inotify_event) char events[64 * 1024];
        ssize_t n;
        while ((n = read(fd_.get(), events, sizeof events)) > 0) {
            for (const char* at = events; at < events + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                if (e->len > 0) pending_.emplace_back(e->name);
                at += sizeof(inotify_event) + e->len;
            }
        }
        return !pending_.empty();
    }

    platform::UniqueFd fd_;
    std::string error_;
    std::deque<std::string> pending_;
};

}  // namespace qelo::writersim
