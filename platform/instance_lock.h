// The single-instance guard: a named lock that only one process can hold at a time.
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace qelo::platform {

// An exclusive advisory lock on a file named after the lock in the folder "qelo" of the user's own
// (OpenOwnFolder: in $XDG_RUNTIME_DIR, else in the user's state folder, $XDG_STATE_HOME or
// ~/.local/state). The file is opened close-on-exec, so the tools a holder starts never inherit
// it, and the lock dies with the process.
class InstanceLock {
  public:
    explicit InstanceLock(const std::string& name);

    // False when another holder has it (the "already exists" of a named mutex).
    bool Acquired() const { return acquired_; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    UniqueFd fd_;  // the lock file; closing it lets go of the lock
    bool acquired_ = false;
};

}  // namespace qelo::platform
