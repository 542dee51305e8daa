// Program and Verify of a 1 MiB image with qel3kwriter and qelwriter against the paced simulator
// program, run as a user runs them, and the time each takes against what it cannot do without:
// the link minimum (one 48-byte report per millisecond, each way, for every stream report) plus
// the fixed waits (pauses and time-outs of the protocol, and the device's own busy time, as the
// same run costs on the unpaced in-process simulator's virtual clock).
//   writer_tools_bench [--size BYTES]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imagetools/builder/image_builder.h"
#include "platform/testsupport/run_program.h"
#include "writer/device/monotonic_clock.h"
#include "writer/tool/writer_driver.h"
#include "writersim/device/writer_device.h"
#include "writersim/link/inprocess_link.h"
#include "writersim/testsupport/sim_process.h"

using namespace qelo;
using namespace qelo::writer;

namespace {

struct Tool {
    const char* program;
    const WriterSeries& series;
    const char* chip;
    int infoLength;  // the 3K image asks for a trim, as the installation's templates do
};

std::string MakeImage(const std::string& path, int size, int infoLength) {
    support::ImageLayout layout;
    layout.headerText = "Qelo benchmark image";
    layout.rom.resize(static_cast<size_t>(size));
    uint32_t x = 12345;
    for (uint8_t& b : layout.rom) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    const auto info = support::MakeSysInfo(infoLength, infoLength == 44 ? 100 : 0);
    std::copy(info.begin(), info.end(), layout.rom.begin());
    layout.encStart = 0x40;
    layout.encEnd = std::min(size, 0x10000) & ~7;
    support::WriteFileBytes(path, support::BuildImage(layout));
    return path;
}

// The virtual time of a run on the unpaced in-process simulator: everything but the link.
int64_t FixedWaitsMs(writersim::InProcessLink& link, const Tool& tool,
                     const std::vector<std::string>& args) {
    std::FILE* quiet = std::fopen("/dev/null", "w");
    std::vector<const char*> argv = {tool.program};
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int64_t start = link.NowMs();
    {
        WriterDriver driver(tool.series, link, quiet, quiet);
        if (driver.Run(static_cast<int>(argv.size()), argv.data()) != WriterSuccess)
            std::fprintf(stderr, "%s %s failed on the in-process simulator\n", tool.program,
                         args[0].c_str());
    }
    std::fclose(quiet);
    return link.NowMs() - start;
}

}  // namespace

int main(int argc, char** argv) {
    int size = 1 << 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            size = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--size BYTES]\n", argv[0]);
            return 2;
        }
    }
    if (size < 64 || size > (1 << 20)) {
        std::fprintf(stderr, "--size must lie between 64 and 1048576\n");
        return 2;
    }
    const Tool tools[] = {
        {"qel3kwriter", Writer3kSeries, "Qelo3k341", 44},
        {"qelwriter", WriterClassicSeries, "Qelo341", 16},
    };
    // One stream moves ceil(size / 48) data reports and its end marker; a program stream also
    // closes with two commands of one report each.
    const int reports = (size + ChunkSize - 1) / ChunkSize;
    std::printf("%d bytes, paced simulator (one report per ms each way)\n", size);
    std::printf("%-12s %-8s %9s %9s %9s %9s %8s\n", "tool", "func", "wall s", "link s", "fixed s",
                "sum s", "excess");
    int result = 0;
    for (const Tool& tool : tools) {
        const support::TempDir dir;
        const std::string image = MakeImage(dir / "bench.dat", size, tool.infoLength);
        writersim::SimOptions options;
        options.chip = tool.chip;
        writersim::WriterDevice device(options);
        // One link for both runs: the device's clock runs on from one to the next.
        writersim::InProcessLink link(device);
        support::RunningSim sim({"--chip", tool.chip, "--paced"});
        if (!sim.Ready()) {
            std::fprintf(stderr, "cannot start qelwritersim\n");
            return 1;
        }
        setenv("QELO_HID_SIM", sim.socketPath.c_str(), 1);
        for (const char* func : {"Program", "Verify"}) {
            const std::vector<std::string> args = {func, image};
            const int64_t fixedMs = FixedWaitsMs(link, tool, args);
            const int streams = std::strcmp(func, "Program") == 0 ? 2 : 1;
            const int64_t linkMs = static_cast<int64_t>(streams) * (reports + 1);
            const int64_t start = MonotonicMs();
            const support::ProgramRun run =
                support::RunProgram(support::DistTool(tool.program), args, dir.path(), 600000);
            const int64_t wallMs = MonotonicMs() - start;
            const int64_t sumMs = linkMs + fixedMs;
            std::printf("%-12s %-8s %9.3f %9.3f %9.3f %9.3f %+7.2f%%%s\n", tool.program, func,
                        wallMs / 1000.0, linkMs / 1000.0, fixedMs / 1000.0, sumMs / 1000.0,
                        (wallMs - sumMs) * 100.0 / static_cast<double>(sumMs),
                        run.exitCode == 0 ? "" : "  FAILED");
            if (run.exitCode != 0) result = 1;
        }
    }
    return result;
}
