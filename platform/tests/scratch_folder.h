// A folder of the test's own, removed with what it holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/testsupport/temp_dir.h"

namespace qelo::platform {

class ScratchFolderTest : public ::testing::Test {
  protected:
    support::TempDir scratch_{"platform_test"};
    std::string dir_ = scratch_.path();

    // Removes what the folder holds; the folder stays. One removed and made again could meanwhile
    // be another user's at its name, which others see in the temporary folder.
    void EmptyScratch() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            std::filesystem::remove_all(entry.path());
    }
};

}  // namespace qelo::platform
