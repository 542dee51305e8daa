/*
 * Runs the simulator for the object's lifetime. The constructor publishes the socket only once the
 * simulator is ready, otherwise error_ keeps the reason for Ready; Stop withdraws the variable
 * before it ends the process.
 */
#include "gui/testsupport/simulated_writer.h"

#include <cstdlib>

namespace qelo::support {
namespace {

std::vector<std::string> SimOptions(const std::string& chip, const std::string& chipFile,
                                    const std::vector<std::string>& more) {
    std::vector<std::string> options = {"--chip", chip.empty() ? "none" : chip, "--save", chipFile};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

}  // namespace

// chipFile_ is declared before sim_, so it is already built when SimOptions reads it.
SimulatedWriter::SimulatedWriter(const std::string& folder, const std::string& chip,
                                 const std::vector<std::string>& options)
    : chipFile_(folder + "chip.bin"), sim_(SimOptions(chip, chipFile_, options)) {
    if (sim_.Ready(error_)) setenv("QELO_HID_SIM", sim_.socketPath.c_str(), 1);
}

SimulatedWriter::~SimulatedWriter() {
    Stop();
}

bool SimulatedWriter::Ready(std::string& why) const {
    why = error_;
    return error_.empty();
}

bool SimulatedWriter::Stop() {
    unsetenv("QELO_HID_SIM");
    return sim_.sim.Stop() == 0;
}

}  // namespace qelo::support
