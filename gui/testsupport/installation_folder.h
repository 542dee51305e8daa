// An installation folder over the tools that the build laid out, for the whole road headless.
#pragma once

#include <string>

namespace qelo::support {

// Fills folder (with its trailing '/') as an installation: a link to the build's Language/, its
// bin/ as FillBinFolder makes it, its setup.ini copied with the start-up checks off, and an empty
// temp/ of its own, so that runs never share their intermediate files.
void LinkInstallation(const std::string& dist, const std::string& folder);

// Makes folder's bin/ from the build's: links to its files (the tools) and copies of its mode
// folders, whose program templates the linker opens for writing too. bin/ is a folder of its own:
// a caller may put a stand-in beside the links.
void FillBinFolder(const std::string& dist, const std::string& folder);

}  // namespace qelo::support
