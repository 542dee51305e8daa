// The single-instance guard: a named lock that only one process can hold at a time.
#pragma once

#include <string>

namespace qelo::platform {

// An exclusive advisory lock on a file named after the lock in the folder "qelo" of the user's own
// (OpenOwnFolder: in $XDG_RUNTIME_DIR, else in the user's state folder, $XDG_STATE_HOME or
// ~/.local/state). The file is opened close-on-exec, so the tools a holder starts never inherit
// it, and the lock dies with the process.
class InstanceLock {
  public:
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another holder has it (the "already exists" of a named mutex).
    bool Acquired() const { return acquired_; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;
    bool acquired_ = false;
};

}  // namespace qelo::platform
