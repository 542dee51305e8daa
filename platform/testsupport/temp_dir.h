// Test support for every layer: a fresh empty folder of the test's own, removed with what it holds.
#pragma once

#include <string>

namespace qelo::support {

// A folder named prefix and six characters nobody can guess, under parent (empty: the system's
// temporary folder), removed by its destructor; kept when QELO_KEEP_TEMP is set, to look at a
// failing case.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "qelo-", const std::string& parent = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace qelo::support
