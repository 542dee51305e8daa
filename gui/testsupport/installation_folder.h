// An installation folder over the tools that the build laid out, for the whole road headless.
#pragma once

#include <string>

namespace qelo::support {

// Fills folder (with its trailing '/') as an installation: a link to the build's Language/, its
// setup.ini copied with the start-up checks off, and a bin/ of its own with links to the build's
// tools and copies of its mode folders, whose program templates the linker opens for writing
// too; a caller may put a stand-in beside the links. No temp/: the workbench makes one of the
// folder's own, so that runs never share their intermediate files.
void LinkInstallation(const std::string& dist, const std::string& folder);

}  // namespace qelo::support
