// Test support: steps into the opening and replacing of files at their seams for one test.
#pragma once

#include <utility>

#include "platform/file_seams.h"

namespace qelo::support {

// Sets the seams for its life; cleared again however the test ends.
class SeamsForTest {
  public:
    explicit SeamsForTest(platform::FileSeams seams) { platform::TestSeams() = std::move(seams); }
    ~SeamsForTest() { platform::TestSeams() = {}; }
    SeamsForTest(const SeamsForTest&) = delete;
    SeamsForTest& operator=(const SeamsForTest&) = delete;
};

}  // namespace qelo::support
