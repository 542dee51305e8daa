/*
 * Redirects the user's runtime and state folders into one temporary folder, whose removal takes
 * both along.
 */
#include "platform/testsupport/user_folders.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <exception>

namespace qelo::support {

FreshUserFolders::FreshUserFolders() {
    try {
        root_.emplace("qelo-user-");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no fresh runtime and state folders for the tests: %s\n", e.what());
        // Leaving root_ empty and both variables untouched lets the tests run on without fresh
        // folders.
        return;
    }
    const std::string runtime = *root_ / "runtime";
    const std::string state = *root_ / "state";
    ::mkdir(runtime.c_str(), 0700);
    ::mkdir(state.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
}

}  // namespace qelo::support
