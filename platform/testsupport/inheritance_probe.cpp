/*
 * Gives the calling process a descriptor and signal settings that a child could inherit, and
 * builds the script that writes down what arrived. The clutter must be alive when the child
 * starts. The script's output format and the expected text must change together.
 */
#include "platform/testsupport/inheritance_probe.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace qelo::support {

const char* const kNothingInherited =
    "0\n1\n2\n3\n"
    "SigBlk: 0000000000000000\n"
    "SigIgn: 0000000000000000\n";

ParentClutter::ParentClutter(const std::string& heldFile) {
    held_ = open(heldFile.c_str(), O_WRONLY | O_CREAT, 0600);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    masked_ = pthread_sigmask(SIG_BLOCK, &blocked, &oldMask_) == 0;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &ignore, &oldAction_);
}

ParentClutter::~ParentClutter() {
    sigaction(SIGUSR1, &oldAction_, nullptr);
    // Without the check, a failed block would leave oldMask_ empty, and restoring it would unblock
    // every signal.
    if (masked_) pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    if (held_ >= 0) close(held_);
}

// Signal n is bit n-1 of the mask, so 0x180000000 clears bits 31 and 32, signals 32 and 33.
std::string InheritanceReportScript(const std::string& report) {
    return "#!/bin/bash\n"
           "{\n"
           "    /bin/ls /proc/self/fd\n"
           "    /bin/grep -E '^Sig(Blk|Ign):' /proc/self/status | while read -r field mask; do\n"
           "        printf '%s %016x\\n' \"$field\" $((0x$mask & ~0x180000000))\n"
           "    done\n"
           "} > '" +
           report + "'\n";
}

}  // namespace qelo::support
