// Starting a console tool from a command line, the way the workbench's tool runner needs it.
#pragma once

#include <string>
#include <vector>

namespace qelo::platform {

// Results of RunCommandLine that are not a tool's own exit code.
constexpr int kProcessNotStarted = 97;
constexpr int kProcessNoExitCode = 98;

// Splits a command line into arguments by the Windows rules: blanks and tabs separate, double
// quotes group, 2n backslashes before a quote give n backslashes, 2n+1 give n and a literal quote,
// and "" inside a quoted part is a literal quote. The first argument (the program) ends at the
// closing quote or the first blank, without escapes.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Runs the program named by the first argument of commandLine (never through a shell, and never
// searched on PATH) and waits for it. Returns its exit status read as a signed byte (the tools'
// negative codes come back negative), kProcessNotStarted when it cannot be started and
// kProcessNoExitCode when it was killed by a signal or could not be waited for. With
// inheritConsole off the child's standard input is /dev/null and its output is discarded. The
// tool gets no other descriptor of the caller and starts with default signals (platform/spawn.h).
int RunCommandLine(const std::string& commandLine, bool inheritConsole);

}  // namespace qelo::platform
