// The lock that a simulator holds while it puts its socket into a folder.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/unique_fd.h"

namespace qelo::writersim {

// Held while a simulator finds out whether the socket in a folder is stale and puts its own in
// place: a check and a replacement of another simulator between them would leave two listening
// (one unreachable), or none. It needs nothing of the folder but what bind() needs (a folder the
// user may write and search but not read will do, and so will one over NFS): it is a file of the
// user's own, named by the folder's device and inode, in the folder "qelwritersim" of the user's
// own (platform::OpenOwnFolder), so that no other user can hold it. The file goes when the lock
// is let go.
// What a start does while another simulator holds the lock.
struct PlacementWait {
    std::function<void()> waiting;            // called each time the lock is found held
    const std::atomic<bool>* stop = nullptr;  // ends the wait, the lock not taken, once set
};

class PlacementLock {
  public:
    // Takes the lock of folder, waiting up to limitMs while another simulator holds it.
    PlacementLock(const std::string& folder, int limitMs, const PlacementWait& wait = {});
    ~PlacementLock();
    PlacementLock(const PlacementLock&) = delete;
    PlacementLock& operator=(const PlacementLock&) = delete;

    bool locked() const { return static_cast<bool>(fd_); }
    // Not held because stop was set while it waited.
    bool stopped() const { return stopped_; }
    // Why it is not held, as a predicate to follow the socket's name; empty when stopped.
    const std::string& error() const { return error_; }

  private:
    platform::UniqueFd lockFolder_;  // where the lock file is, opened only to name it
    std::string name_;
    platform::UniqueFd fd_;  // the lock file; closing it releases the lock
    std::string error_;
    bool stopped_ = false;
};

}  // namespace qelo::writersim
