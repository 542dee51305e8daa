// The folder of the running program, from which every path of the installation is formed.
#pragma once

#include <string>

namespace qelo::platform {

// The folder of the running executable (from /proc/self/exe) with a trailing '/'.
std::string ExecutableFolder();

}  // namespace qelo::platform
