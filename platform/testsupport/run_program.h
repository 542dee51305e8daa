// Test support: runs a program of the installation as a user would, and captures what it says.
#pragma once

#include <string>
#include <vector>

namespace qelo::support {

struct ProgramRun {
    int exitCode = 0;  // the low 8 bits read as signed, as the tools' negative codes come back
    std::string out;
    std::string err;
};

inline constexpr int kProgramKilled = -1000;  // killed by a signal, or by the time-out

// Runs program with args in folder dir, standard input from /dev/null. A program still running
// after timeoutMs is killed, so that a test never hangs.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, int timeoutMs = 60000);

// build/dist/bin/<name>, from QELO_DIST_DIR.
std::string DistTool(const std::string& name);

// A fresh empty folder under the system's temporary folder, removed by its destructor (kept when
// QELO_KEEP_TEMP is set, to look at a failing case).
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

std::string ReadText(const std::string& path);
bool WriteText(const std::string& path, const std::string& text);

// Whether text ends with end: a program's last lines, say.
inline bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace qelo::support
