// Test support for every test program: the user's runtime and state folders, fresh for the
// program's run, so that what the programs under test keep there (their locks, a chip content
// kept after a failed save) never meets the user's own sessions and files, and so that a user
// without a home or a session (nobody, in CI) has them too.
#pragma once

#include <optional>

#include "platform/testsupport/temp_dir.h"

namespace qelo::support {

// Makes the folders (mode 0700, under the system's temporary folder) and points
// $XDG_RUNTIME_DIR and $XDG_STATE_HOME at them for this process and the programs it starts;
// removes them when it ends.
class FreshUserFolders {
  public:
    FreshUserFolders();

  private:
    std::optional<TempDir> root_;  // none when none could be made: the user's own then stay
};

}  // namespace qelo::support
