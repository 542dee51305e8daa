// Times a Program run of the Writer page for a 1 MiB image against the paced writer simulator:
// the wall time from the click to the shown result against the writer tool's own time for the
// same run (the page's share should stay under 2 %), and the longest stall of the window's event
// loop meanwhile (a 10 ms timer's worst lateness; none should pass 50 ms).
//   writer_page_bench [--unpaced]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "gui/testsupport/installation_folder.h"
#include "gui/testsupport/scripted_desktop.h"
#include "gui/testsupport/simulated_writer.h"
#include "gui/vcl/application.h"
#include "gui/workbench/main_form.h"
#include "imagetools/builder/image_builder.h"
#include "platform/testsupport/run_program.h"

using namespace qelo;

namespace {

constexpr int kRomSize = 1 << 20;  // the Qelo341, the largest chip of the catalogue

// A 1 MiB image for the Qelo341 with pseudo-random content, an enciphered range and its check
// sum.
void WriteImage(const std::string& path) {
    support::ImageLayout layout;
    layout.headerText = "Qelo341 benchmark image";
    layout.rom.resize(kRomSize);
    uint32_t x = 12345;
    for (uint8_t& b : layout.rom) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    const auto info = support::MakeSysInfo(16);
    std::copy(info.begin(), info.end(), layout.rom.begin());
    // The check sum closes the block, as the linker stores it.
    const uint16_t sum = support::ExpectedCheckSum(layout.rom, kRomSize);
    layout.rom[info.size() - 2] = static_cast<uint8_t>(sum);
    layout.rom[info.size() - 1] = static_cast<uint8_t>(sum >> 8);
    layout.encStart = 0x100;
    layout.encEnd = 0x10000;
    support::WriteFileBytes(path, support::BuildImage(layout));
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
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* distEnv = std::getenv("QELO_DIST_DIR");
    const std::string dist = distEnv ? distEnv : QELO_DIST_DIR;

    const support::TempDir dir;
    const std::string folder = dir.path() + "/";
    qelo::support::LinkInstallation(dist, folder);
    // The page discards the tool's output; a stand-in keeps it for the tool's own time.
    std::filesystem::remove(folder + "bin/qelwriter");
    support::WriteText(
        folder + "bin/qelwriter",
        "#!/bin/sh\nexec '" + dist + "/bin/qelwriter' \"$@\" > '" + folder + "tool.out'\n");
    std::filesystem::permissions(folder + "bin/qelwriter", std::filesystem::perms::owner_all);
    const std::string image = folder + "bench.dat";
    WriteImage(image);

    qelo::support::SimulatedWriter writer(
        folder, "Qelo341",
        paced ? std::vector<std::string>{"--paced"} : std::vector<std::string>{});
    std::string why;
    if (!writer.Ready(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }

    QApplication qapp(argc, argv);
    qelo::support::ScriptedDesktop desktop;
    vcl::TApplication app;
    app.SetExeFolder(folder);
    app.CreateForm(Form1);
    desktop.choices.push_back({image});
    Form1->B_LoadFile->Click();
    if (Form1->LE_CheckSum->Text().empty()) {
        std::fprintf(stderr, "the image did not load: %s\n", Form1->L_Status->Caption().c_str());
        return 1;
    }

    // The event loop's longest stall: how late a 10 ms timer fires at worst.
    QElapsedTimer sinceTick;
    qint64 worstLateMs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstLateMs = std::max(worstLateMs, sinceTick.elapsed() - 10);
        sinceTick.restart();
    });
    ticker.start(10);
    sinceTick.start();
    QElapsedTimer wall;
    wall.start();
    Form1->B_Program->Click();
    const qint64 wallMs = wall.elapsed();
    ticker.stop();

    const std::string out = support::ReadText(folder + "tool.out");
    std::smatch m;
    if (Form1->L_Status->Caption() != "Program Finish!" ||
        Form1->P_Tip->Caption() != "Program Passed!" ||
        !std::regex_search(out, m, std::regex("It takes about ([0-9.]+) seconds"))) {
        std::fprintf(stderr, "the run failed: %s\n%s", Form1->L_Status->Caption().c_str(),
                     out.c_str());
        return 1;
    }
    const double toolMs = std::stod(m[1]) * 1000.0;
    std::printf("Program of a %d KiB image, %s simulator, device %s (bar step %d ms)\n",
                kRomSize / 1024, paced ? "paced" : "unpaced", Form1->CB_Wrt_Device->Text().c_str(),
                250 * (Form1->CB_Wrt_Device->ItemIndex() + 1));
    std::printf("click to result      %9.3f s\n", wallMs / 1000.0);
    std::printf("writer tool's time   %9.3f s\n", toolMs / 1000.0);
    std::printf("page's share         %9.3f s  %+6.2f %%   (target under 2 %%)\n",
                (wallMs - toolMs) / 1000.0, (wallMs - toolMs) * 100.0 / toolMs);
    std::printf("longest loop stall   %9lld ms             (target none over 50 ms)\n",
                static_cast<long long>(worstLateMs));
    return 0;
}
