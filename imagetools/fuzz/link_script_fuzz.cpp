// Any text as a link script, run in a scratch folder holding a small program template (t.pgm),
// voice data (v.bin) and erased voice data in ".dpm" form (v.dpm).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "imagetools/builder/image_builder.h"
#include "imagetools/qelgen/linker.h"
#include "platform/testsupport/run_program.h"

namespace {
std::string g_dir;

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/qelo-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    g_dir = pattern;
    std::atexit(RemoveScratch);
    if (chdir(g_dir.c_str()) != 0) return 1;
    std::vector<uint8_t> rom(200, 0x5A);
    const auto info = qelo::support::MakeSysInfo(44, 100);
    std::copy(info.begin(), info.end(), rom.begin());
    qelo::support::WriteFileBytes("t.pgm",
                                  qelo::support::BuildImage({"Qelo3k10", 0, rom, 48, 112}));
    qelo::support::WriteFileBytes("v.dpm", std::vector<uint8_t>(700, 0xFF));
    std::vector<uint8_t> voice(300);
    for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<uint8_t>(i * 7 + 1);
    qelo::support::WriteFileBytes("v.bin", voice);
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    // Names stay inside the scratch folder; addresses are bounded by the linker itself.
    if (script.find('/') != std::string::npos) return 0;
    qelo::support::WriteText("s.lns", script);
    // The script's length chooses the warning switch and the answer at the truncation prompt,
    // so that every way of a truncation is reached.
    qelo::Linker linker([size] { return std::optional<int>(size % 4 < 2 ? 'y' : 'n'); });
    const char* argv[] = {"qelgen", "s.lns", size % 2 ? "+Warning" : "-Warning"};
    linker.Run(3, argv);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const auto name = entry.path().filename().string();
        if (name != "t.pgm" && name != "v.dpm" && name != "v.bin")
            std::filesystem::remove_all(entry.path());
    }
    return 0;
}
