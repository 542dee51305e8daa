#include "platform/testsupport/user_folders.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qelo::support {

FreshUserFolders::FreshUserFolders() {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / "qelo-user-XXXXXX").string();
    if (error || !::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "no fresh runtime and state folders for the tests: %s\n",
                     pattern.c_str());
        return;
    }
    root_ = pattern;
    const std::string runtime = root_ + "/runtime";
    const std::string state = root_ + "/state";
    ::mkdir(runtime.c_str(), 0700);
    ::mkdir(state.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
}

FreshUserFolders::~FreshUserFolders() {
    if (root_.empty() || std::getenv("QELO_KEEP_TEMP")) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace qelo::support
