// The whole road headless: an installation folder over the tools that the build laid out, and the
// writer simulator program on a socket that the workbench's tools reach through QELO_HID_SIM.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace qelo::workbench_testing {

// Fills folder (with its trailing '/') as an installation: a link to the build's Language/, its
// bin/ as FillBinFolder makes it, its setup.ini copied with the start-up checks off, and an empty
// temp/ of its own, so that runs never share their intermediate files.
void LinkInstallation(const std::string& dist, const std::string& folder);

// Makes folder's bin/ from the build's: links to its files (the tools) and copies of its mode
// folders, whose program templates the linker opens for writing too. bin/ is a folder of its own:
// a caller may put a stand-in beside the links.
void FillBinFolder(const std::string& dist, const std::string& folder);

// qelwritersim run as a program on a socket in folder, serving the chip model given (empty: no
// chip in the socket). While it lives QELO_HID_SIM names its socket, so that every tool the
// workbench starts inherits it. Stop ends it and saves the chip's content to ChipFile().
class SimulatedWriter {
  public:
    SimulatedWriter(const std::string& dist, const std::string& folder, const std::string& chip,
                    const std::vector<std::string>& options = {});
    ~SimulatedWriter();
    SimulatedWriter(const SimulatedWriter&) = delete;
    SimulatedWriter& operator=(const SimulatedWriter&) = delete;

    // False with what went wrong when the simulator did not come up.
    bool Ready(std::string& why) const;
    // Ends the simulator and waits for it; true when it saved the chip.
    bool Stop();
    const std::string& ChipFile() const { return chipFile_; }

  private:
    std::string socket_;
    std::string socketFolder_;  // made for the socket where folder's name is too long for it
    std::string chipFile_;
    std::string error_;
    platform::UniqueFd output_;  // what the simulator prints
    pid_t pid_ = -1;
};

}  // namespace qelo::workbench_testing
