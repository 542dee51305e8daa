// What the workbench does after pakvox: the link script it writes for qelgen, the parameter bytes
// it chooses, and how it reads the chip model name of a finished image, so that tests can follow
// a compile to its check-sum query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pakvox::testing {

// "temp/result.lns" line for line: 38 lines, CR LF ends.
std::string WorkbenchLinkScript(const std::string& shadow, const std::string& image,
                                uint32_t romSize, const std::string& pgm, const std::string& pvx,
                                uint32_t offset, const std::vector<uint8_t>& parms);

// The 32 parameter bytes for a device section and output text ("VOUT[PWM] - Level 2").
std::vector<uint8_t> WorkbenchParameterBytes(const std::string& section, const std::string& vout);

// The chip model name found in an image's header text ("Qelo3K10"), or "". The workbench's
// SectionOfDeviceName (gui/workbench/device_catalogue.h) leads from it to the section.
std::string WorkbenchModelName(const std::vector<uint8_t>& image);

}  // namespace pakvox::testing
