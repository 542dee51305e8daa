/*
 * Creates a uniquely named folder and deletes it with its contents on destruction.
 */
#include "platform/testsupport/temp_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace qelo::support {

TempDir::TempDir(const std::string& prefix, const std::string& parent) {
    const std::filesystem::path in =
        parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
    std::string pattern = (in / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder in " + in.string());
    // mkdtemp has replaced the six X in place, so only now does pattern hold the real name.
    path_ = pattern;
}

TempDir::~TempDir() {
    if (std::getenv("QELO_KEEP_TEMP")) return;
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace qelo::support
