// Throughput of the checker and the linker on a 16 MiB image with a 1 MiB enciphered range, with
// cksum over the same file as the reference. Prints figures; judges nothing.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "imagetools/builder/image_builder.h"
#include "platform/testsupport/run_program.h"

namespace {

using namespace qelo::support;

constexpr size_t kMiB = 1 << 20;
constexpr int kRounds = 5;

// Best of several runs, in seconds.
double Best(const std::string& program, const std::vector<std::string>& args,
            const std::string& dir) {
    // Starts above any real run time, so the first round always replaces it. Taking the minimum
    // rather than the mean drops rounds slowed by a cold cache or other processes; process
    // start-up is still included.
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = RunProgram(program, args, dir);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A failed run would give a meaningless time, so it ends the whole benchmark.
        if (run.exitCode != 0) {
            std::fprintf(stderr, "%s failed (%d): %s%s\n", program.c_str(), run.exitCode,
                         run.out.c_str(), run.err.c_str());
            std::exit(1);
        }
        best = std::min(best, s);
    }
    return best;
}

void Report(const char* what, double seconds) {
    // MB here means 10^6 bytes, so the image counts as 16.78 MB: 0.1 s prints as 100.0 ms and
    // 167.8 MB/s.
    std::printf("%-34s %8.1f ms  %8.1f MB/s\n", what, seconds * 1000, 16.0 * kMiB / 1e6 / seconds);
}

}  // namespace

int main() {
    TempDir dir;
    std::vector<uint8_t> rom(kMiB + 64);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    const auto info = MakeSysInfo(44, 100);
    std::copy(info.begin(), info.end(), rom.begin());
    // The range starts at ROM address 64, past the 44-byte System Information block, which
    // therefore stays plain. It covers 131072 blocks of 8 bytes.
    WriteFileBytes(dir / "t.pgm",
                   BuildImage({"Qelo3k42", 64, rom, 64, 64 + static_cast<int32_t>(kMiB)}));
    std::vector<uint8_t> voice(16 * kMiB - 64 - rom.size());  // a 16 MiB file with its header
    for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<uint8_t>(i ^ (i >> 11));
    WriteFileBytes(dir / "v.bin", voice);
    // RomSize is hexadecimal and leaves out the 64-byte file header: 0xFFFFC0 + 64 is exactly 16
    // MiB.
    WriteText(
        dir / "s.lns",
        "%OutFile@=\"o.dat\"\n%RomSize@=\"FFFFC0\"\n%AddFile@=\"t.pgm\"\n%AddFile@=\"v.bin\"\n"
        "%CheckSum@=\"Generate\"\n");

    std::printf("16 MiB image, 1 MiB enciphered range, best of %d runs\n\n", kRounds);
    // The linker must run first, because it writes the o.dat that the other two programs read.
    Report("qelgen (link + check sum)", Best(DistTool("qelgen"), {"s.lns"}, dir.path()));
    Report("qelchk (verify)", Best(DistTool("qelchk"), {"o.dat", "FFFFC0"}, dir.path()));
    Report("cksum (reference)", Best("/usr/bin/cksum", {"o.dat"}, dir.path()));
    return 0;
}
