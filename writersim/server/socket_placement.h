// Putting the simulator's listening socket at the path a user named.
#pragma once

#include <string>

#include "platform/file_identity.h"
#include "platform/unique_fd.h"
#include "writersim/server/placement_lock.h"

namespace qelo::writersim {

struct PlacedSocket {
    platform::UniqueFd fd;            // listening
    platform::FileIdentity identity;  // the socket file's, to tell it from one put in its place
};

// Makes a listening socket at path. A socket file there that nobody answers on is stale and
// replaced; one that a running simulator serves is left alone ("already in use"), and so is
// anything else there. Of simulators that start together on one path exactly one succeeds.
// False with an error, or with none when wait.stop was set before its turn came.
bool PlaceListeningSocket(const std::string& path, PlacedSocket& placed, std::string& error,
                          const PlacementWait& wait = {});

}  // namespace qelo::writersim
