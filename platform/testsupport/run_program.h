// Test support for every layer: runs a program of the installation as a user would, and captures
// what it says.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testsupport/temp_dir.h"

namespace qelo::support {

struct ProgramRun {
    int exitCode = 0;  // the low 8 bits read as signed, as the tools' negative codes come back
    std::string out;
    std::string err;
};

inline constexpr int kProgramKilled = -1000;  // killed by a signal, or by the time-out

// Runs program with args in folder dir, standard input from /dev/null, started as the workbench
// starts its tools (platform/spawn.h). A program still running after timeoutMs is killed, so that
// a test never hangs.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, int timeoutMs = 60000);

// Waits in the kernel for the child pid to end, and kills it once timeoutMs have passed; reaps it.
// Its exit status, or nothing when a signal ended it.
std::optional<int> WaitOrKill(pid_t pid, int timeoutMs);

// build/dist/bin/<name>, from QELO_DIST_DIR.
std::string DistTool(const std::string& name);

std::string ReadText(const std::string& path);
bool WriteText(const std::string& path, const std::string& text);

// Whether text ends with end: a program's last lines, say.
inline bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace qelo::support
