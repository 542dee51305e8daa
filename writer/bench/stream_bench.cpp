// Streams 1 MiB from a ROM image into a simulated chip and reads it back with compare, over the
// simulator's socket with the link paced at one report per millisecond each way, and prints the
// time of each stream against the physical minimum of 48 bytes per report and millisecond.
//   writer_stream_bench [--size BYTES] [--unpaced]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "imagetools/builder/image_builder.h"
#include "platform/testsupport/run_program.h"
#include "writer/commands/writer_commands.h"
#include "writer/device/monotonic_clock.h"
#include "writer/streams/block_stream.h"
#include "writer/transport/hid_transport.h"
#include "writersim/device/writer_device.h"
#include "writersim/server/sim_server.h"

using namespace qelo;
using namespace qelo::writer;

namespace {

void PrintFigure(const char* what, int64_t ms, int bytes, bool paced) {
    // A part-filled last report still costs a whole millisecond, so the count is rounded up: at 48
    // bytes a report, 1048576 bytes take 21846 reports, or 21.846 s. Without pacing there is no
    // such minimum, and a time of 0 ms is taken as 1 ms to avoid dividing by zero.
    const int reports = (bytes + ChunkSize - 1) / ChunkSize;
    if (paced)
        std::printf("%-14s %8.3f s   minimum %8.3f s   %+6.2f %%\n", what, ms / 1000.0,
                    reports / 1000.0, (ms - reports) * 100.0 / reports);
    else
        std::printf("%-14s %8.3f s   %8.1f KiB/s\n", what, ms / 1000.0,
                    bytes / 1024.0 / (ms > 0 ? ms / 1000.0 : 0.001));
}

}  // namespace

int main(int argc, char** argv) {
    int size = 1 << 20;
    bool paced = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            size = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--unpaced") == 0) {
            paced = false;
        } else {
            std::fprintf(stderr, "usage: %s [--size BYTES] [--unpaced]\n", argv[0]);
            return 2;
        }
    }
    // The lower bound also refuses text that is no number, for which atoi gives 0.
    if (size < 64 || size > (1 << 20)) {
        std::fprintf(stderr, "--size must lie between 64 and 1048576\n");
        return 2;
    }

    const support::TempDir dir;
    const std::string socketPath = dir / "writer.sock";
    const std::string imagePath = dir / "bench.dat";

    support::ImageLayout layout;
    layout.headerText = "Qelo3k341 benchmark image";
    layout.rom.resize(static_cast<size_t>(size));
    // A fixed seed gives the same image on every run, so timings compare like with like. The bytes
    // come from bits 16 to 23, because the low bits of such a generator repeat after short
    // periods.
    uint32_t x = 12345;
    for (uint8_t& b : layout.rom) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    const auto info = support::MakeSysInfo(16);
    std::copy(info.begin(), info.end(), layout.rom.begin());
    layout.encStart = 0x100;
    // The end is held to 0x10000 and rounded down to a multiple of 8, so a size of 1001 gives
    // 1000.
    layout.encEnd = std::min(size, 0x10000) & ~7;
    support::WriteFileBytes(imagePath, support::BuildImage(layout));

    writersim::SimOptions options;
    options.chip = "Qelo3k341";
    options.paced = paced;
    writersim::WriterDevice device(options);
    writersim::SimServer server(device);
    std::string error;
    // Listening starts before the thread and the client, so the socket is there when the transport
    // connects. A failure here can simply return, as there is no thread to join yet.
    if (!server.Listen(socketPath, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.Run(stop); });

    // Stays 1 unless both streams run to the end without a compare error, so a failed open also
    // ends in a failing exit code.
    int result = 1;
    {
        // The inner scope destroys the streams, the transport and the back end before the server
        // is told to stop.
        auto backend = MakeSimSocketBackend(socketPath);
        HidTransport transport(*backend);
        std::FILE* quiet = std::fopen("/dev/null", "w");
        WriterCommands commands(transport, quiet);
        BlockStreams streams(transport, commands, quiet);
        std::FILE* image = std::fopen(imagePath.c_str(), "rb");
        ImageHeader header{};
        // The order matters: the header is read only from an image that opened, and the device is
        // opened only once the header is good.
        if (image && ReadImageHeader(image, header) &&
            transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false)) {
            streams.SetImageHeader(header);
            transport.FlushInput();
            commands.SelectChip(0xF6, 0, false);
            std::printf("%d bytes, %d pipe stages, %s link\n", size, transport.GetPipeStages(),
                        paced ? "paced (1 report/ms each way)" : "unpaced");
            int first = 0, last = size - 1;
            std::fseek(image, header.HeaderOffset, SEEK_SET);
            // The clock starts after the seek and, for the second stream, after the address reset,
            // so each figure covers its stream alone.
            int64_t t0 = MonotonicMs();
            const bool programmed =
                streams.ProgramFromImage(image, nullptr, OpWriteBlock, first, last, false);
            const int64_t programMs = MonotonicMs() - t0;
            // Device address and file position both go back to the start, so that the compare
            // covers the same range as the programming.
            commands.ResetAddress();
            std::fseek(image, header.HeaderOffset, SEEK_SET);
            float ratio = 0;
            int errors = 0;
            t0 = MonotonicMs();
            const bool compared = streams.ReadAndCompare(image, first, last, ratio, errors, 0, 16);
            const int64_t compareMs = MonotonicMs() - t0;
            PrintFigure("program", programMs, size, paced);
            PrintFigure("read+compare", compareMs, size, paced);
            PrintFigure("both", programMs + compareMs, 2 * size, paced);
            std::printf("program %s, compare %s, %d errors, pass ratio %f\n",
                        programmed ? "completed" : "FAILED", compared ? "completed" : "FAILED",
                        errors, ratio);
            result = programmed && compared && errors == 0 ? 0 : 1;
        } else {
            std::fprintf(stderr, "cannot open the image or the simulated writer\n");
        }
        if (image) std::fclose(image);
        if (quiet) std::fclose(quiet);
    }
    // The thread must be joined before it goes out of scope, or the program terminates; it also
    // uses the server, the device and the stop flag by reference, so they have to outlive it.
    stop.store(true);
    serving.join();
    return result;
}
