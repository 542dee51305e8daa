// The writer simulator program on a socket that the workbench's tools reach through QELO_HID_SIM,
// for the whole road headless.
#pragma once

#include <string>
#include <vector>

#include "writersim/testsupport/sim_process.h"

namespace qelo::support {

// qelwritersim serving the chip model given (empty: no chip in the socket), its content saved to
// ChipFile() in folder (with its trailing '/') when it stops. While it lives QELO_HID_SIM names
// its socket, so that every tool the workbench starts inherits it.
class SimulatedWriter {
  public:
    SimulatedWriter(const std::string& folder, const std::string& chip,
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
    std::string chipFile_;
    support::RunningSim sim_;
    std::string error_;
};

}  // namespace qelo::support
