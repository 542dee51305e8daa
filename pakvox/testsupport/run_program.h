// Runs a program of the installation as a child process, without a shell, and captures its
// output; tests and the benchmark use it. Every run has a time-out.
#pragma once

#include <string>
#include <vector>

namespace pakvox::testing {

struct ProgramRun {
    int status = -1;  // exit code as the tool runner reads it: 128..255 give status - 256
    bool started = false;
    bool timedOut = false;
    std::string out, err;  // standard output and standard error
};

// argv[0] is the program's path. Standard input is /dev/null.
ProgramRun RunProgram(const std::vector<std::string>& argv, int timeoutMs = 60000,
                      const std::string& workDir = "");

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The installation folder that the build lays out (QELO_DIST_DIR).
std::string DistDir();

}  // namespace pakvox::testing
