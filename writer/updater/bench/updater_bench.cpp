// The time of "QelUpdate update nonwait" against the paced simulator (one report per millisecond
// each way, as a full-speed USB device), beside its floor: the fixed 1500 ms sleeps of the path
// plus one millisecond per report sent. A second floor adds the read waits that the transport
// spends on an empty queue (each flush, and the first probe read of each opening).
//   updater_bench [--unpaced]
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testsupport/run_program.h"
#include "writer/device/monotonic_clock.h"
#include "writer/updater/bench/served_simulator.h"

using namespace qelo;

namespace {

constexpr int RestartSleeps = 6;  // three restarts, a sleep before and after each close
constexpr int RestartSleepMs = 1500;
constexpr int Flushes = 5;  // after the connect, around each restart, before the download
constexpr int FlushIdleMs = 4 * 50 + 250;
constexpr int Openings = 4;
constexpr int ProbeIdleMs = 100;  // the dropped read that begins the pipe negotiation

void Line(const char* what, int64_t ms, int64_t measured) {
    std::printf("%-44s %8.3f s   %+6.2f %%\n", what, ms / 1000.0,
                (measured - ms) * 100.0 / static_cast<double>(ms));
}

}  // namespace

int main(int argc, char** argv) {
    bool paced = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--unpaced") == 0) {
            paced = false;
        } else {
            std::fprintf(stderr, "usage: %s [--unpaced]\n", argv[0]);
            return 2;
        }
    }
    const support::TempDir dir;
    const std::string socketPath = dir / "writer.sock";
    writersim::SimOptions options;
    options.firmwareMinor = 7;
    options.paced = paced;
    writersim::ServedSimulator sim(options, socketPath);
    if (!sim.Listening()) {
        std::fprintf(stderr, "%s\n", sim.Error().c_str());
        return 1;
    }
    setenv("QELO_HID_SIM", socketPath.c_str(), 1);

    const int64_t start = writer::MonotonicMs();
    const support::ProgramRun run =
        support::RunProgram(support::DistTool("QelUpdate108"), {"update", "nonwait"}, dir.path());
    const int64_t ms = writer::MonotonicMs() - start;
    if (run.exitCode != 0) {
        std::fprintf(stderr, "QelUpdate108 update nonwait ended with %d:\n%s", run.exitCode,
                     run.out.c_str());
        return 1;
    }
    const auto reports = static_cast<int64_t>(sim.Device().ReportCount());
    const int64_t floor = RestartSleeps * RestartSleepMs + (paced ? reports : 0);
    const int64_t idle = Flushes * FlushIdleMs + Openings * ProbeIdleMs;
    std::printf("update nonwait, %s link, %lld reports\n", paced ? "paced" : "unpaced",
                static_cast<long long>(reports));
    std::printf("%-44s %8.3f s\n", "measured", ms / 1000.0);
    Line("floor: sleeps + 1 ms per report", floor, ms);
    Line("floor + the transport's idle read waits", floor + idle, ms);
    return 0;
}
