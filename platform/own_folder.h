// A folder of this user's own, for what no other user may touch: locks that another user must not
// hold, files that must not be read or replaced. Never in the shared temporary folder, where
// another user could make the name first and so keep this user's programs from starting.
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace qelo::platform {

// Which of the user's folders is tried first.
enum class FolderLife {
    Session,  // the runtime folder ($XDG_RUNTIME_DIR), gone with the user's last session: locks
    Lasting,  // the state folder ($XDG_STATE_HOME, or ~/.local/state), kept: what must survive
};

struct OwnFolder {
    UniqueFd fd;        // the checked folder, opened only to act in it (openat, unlinkat)
    std::string path;   // for messages
    std::string error;  // why there is none, naming each folder tried
    explicit operator bool() const { return static_cast<bool>(fd); }
};

// The folder name in the user's runtime folder or in the user's state folder (life tells which is
// tried first), made with mode 0700 where it is missing, the state folder's missing parents too.
// It must be a folder (not a link to one) owned by this user that no one else may write: another
// user's folder, or one others may write, could hold files of theirs.
OwnFolder OpenOwnFolder(const std::string& name, FolderLife life = FolderLife::Session);

}  // namespace qelo::platform
