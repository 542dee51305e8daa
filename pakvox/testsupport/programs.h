// The installation's programs and the image tools' helpers that tests of pakvox run them with.
#pragma once

#include <string>

#include "imagetools/builder/image_builder.h"
#include "platform/testsupport/run_program.h"

namespace qelo::support {

// The installation folder with its trailing '/', the workbench's program folder.
inline std::string ProgramFolder() {
    const std::string bin = DistTool("");
    return bin.substr(0, bin.size() - std::string("bin/").size());
}

inline std::string Pakvox() {
    return DistTool("pakvox");
}

}  // namespace qelo::support
