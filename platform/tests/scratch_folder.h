// A folder of the test's own, removed with what it holds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/testsupport/temp_dir.h"

namespace qelo::platform {

class ScratchFolderTest : public ::testing::Test {
  protected:
    support::TempDir scratch_{"platform_test"};
    std::string dir_ = scratch_.path();
};

}  // namespace qelo::platform
