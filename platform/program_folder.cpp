/*
 * Finds the running program's folder by reading the /proc/self/exe link and cutting after its last
 * slash; "./" stands in when that fails.
 */
#include "platform/program_folder.h"

#include <unistd.h>
#include <climits>

namespace qelo::platform {

std::string ExecutableFolder() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace qelo::platform
