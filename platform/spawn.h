// Starting a child program the way every program of the workbench starts one: never through a
// shell, and with nothing of the parent but its arguments, environment and standard streams.
#pragma once

#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

namespace qelo::platform {

struct SpawnOptions {
    // Look the program up on PATH; otherwise the first argument is its path.
    bool searchPath = false;
    // Standard input from /dev/null, output and errors discarded (or sent to outputTo);
    // otherwise the parent's streams.
    bool hideConsole = false;
    // A descriptor (a pipe's end, say) that takes the standard output and errors instead, with or
    // without hideConsole; -1 for none.
    int outputTo = -1;
    // A descriptor that takes the standard errors apart from the output; -1 for none.
    int errorsTo = -1;
    // A descriptor (a terminal, say) that gives the standard input instead; -1 for none.
    // The descriptors given here lie above the standard streams' (0 to 2).
    int inputFrom = -1;
    // The child's working folder; empty: the parent's.
    std::string folder;
    // A session of its own, so that the child outlives the parent and a Ctrl+C on the parent's
    // console stays there.
    bool newSession = false;
};

// Starts the program named by args[0] with args. The child starts with no blocked signal, every
// signal at its default action, and no descriptor of the parent but 0 to 2, whatever the parent
// blocked, ignored or left open. Returns 0 and the child's id in pid, or the errno value that
// says why it could not be started.
int SpawnProgram(const std::vector<std::string>& args, const SpawnOptions& options, pid_t& pid);

// Waits for a child to end and reaps it. Returns its exit status (0 to 255), or nothing when it
// was killed by a signal or could not be waited for.
std::optional<int> WaitForExitStatus(pid_t pid);

}  // namespace qelo::platform
