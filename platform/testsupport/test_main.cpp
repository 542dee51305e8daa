// The main of the test programs: GoogleTest's, in the user folders of the run's own.
#include <gtest/gtest.h>

#include "platform/testsupport/user_folders.h"

int main(int argc, char** argv) {
    const qelo::support::FreshUserFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
