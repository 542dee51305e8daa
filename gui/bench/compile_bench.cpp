// compile_bench [runs]: compiles a project that fills a 1 MiB chip (about 4 minutes of speech at
// 8 kHz, ADPCM and PCM) on the built installation with the real tools, from the click on Compile
// to the success sound, and prints the total time, the time of each step and the longest stall
// of the event loop during the click (the worst lateness of a 10 ms timer). Headless.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "gui/testsupport/installation_folder.h"
#include "gui/testsupport/scripted_desktop.h"
#include "gui/vcl/application.h"
#include "gui/workbench/main_form.h"
#include "imagetools/builder/wave_file.h"
#include "pakvox/testsupport/signals.h"
#include "platform/testsupport/run_program.h"
#include "soundproject/project/sound_entry.h"
#include "soundproject/project/sound_sizes.h"

namespace fs = std::filesystem;

namespace {

// Takes the time at which the result sound is asked for.
class TimedDesktop : public qelo::support::ScriptedDesktop {
  public:
    QElapsedTimer* clock = nullptr;
    qint64 soundAtNs = -1;
    void PlaySystemSound(const std::string& alias) override {
        if (clock) soundAtNs = clock->nsecsElapsed();
        qelo::support::ScriptedDesktop::PlaySystemSound(alias);
    }
};

std::string DistFolder() {
    const std::string bin = qelo::support::DistTool("");
    return bin.substr(0, bin.size() - std::string("bin/").size());
}

double Ms(qint64 ns) {
    return static_cast<double>(ns) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    qelo::support::TempDir dir;
    const std::string folder = dir.path() + "/";
    qelo::support::LinkInstallation(DistFolder(), folder);

    // Seven ADPCM sounds of 30 s and three PCM sounds of 8 s: 234 s of speech, 1 031 kB encoded.
    struct Sound {
        size_t samples;
        const char* type;
    };
    std::vector<Sound> sounds(7, {240000, kAdpcmType});
    sounds.insert(sounds.end(), 3, {64000, kPcmType});
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const std::string name = "speech" + std::to_string(i + 1) + ".wav";
        qelo::support::WriteWave8(
            folder + name, 8000,
            qelo::support::SpeechLikeSignal(sounds[i].samples, 8000, static_cast<uint32_t>(i)));
        const std::string id = SoundIdText(static_cast<int>(i + 1));
        rows.push_back(
            {name, "8000",
             std::to_string(EncodedSize(sounds[i].type, static_cast<uint32_t>(sounds[i].samples))),
             sounds[i].type, "", folder + name, id});
    }

    TimedDesktop desktop;
    vcl::TApplication app;
    app.SetExeFolder(folder);
    app.CreateForm(Form1);
    Form1->CB_Device->Choose(Form1->CB_Device->ItemsIndexOf("Qelo341"));
    Form1->CB_ComFmt->Choose(0);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 7; ++c)
            Form1->SG_FileList->SetCell(c, static_cast<int>(r + 1), rows[r][c]);
    // The sounds spread over the groups of the mode.
    const int groups = Form1->SG_GrpList->RowCount() - 1;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int g = static_cast<int>(r) % groups + 1;
        Form1->SG_GrpList->SetCell(5, g, Form1->SG_GrpList->Cell(5, g) + rows[r][6] + "1");
    }
    Form1->UpdateMemoryUsage(nullptr);
    std::printf("project: %zu sounds, 234 s of speech at 8 kHz on %s (%d bytes); %s\n", rows.size(),
                Form1->CB_Device->Text().c_str(),
                Form1->SizeOfSection(Form1->SectionOfSymbol(Form1->CB_Device->Text())),
                Form1->LB_MemUsg->Caption().c_str());
    if (!Form1->BT_Compile->Enabled()) {
        std::fprintf(stderr, "the project does not fit the chip\n");
        return 1;
    }

    QElapsedTimer clock;
    desktop.clock = &clock;
    qint64 lastTick = 0, worstLateNs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worstLateNs = std::max(worstLateNs, now - lastTick - 10'000'000);
        lastTick = now;
    });

    const std::string image = folder + "speech.dat";
    std::printf("%-4s %10s %12s %8s %8s %8s %8s %8s\n", "run", "total ms", "worst stall", "script",
                "pakvox", "link", "qelgen", "report");
    for (int run = 1; run <= runs; ++run) {
        fs::remove(image);
        desktop.choices.push_back({image});
        desktop.sounds.clear();
        // The click, timed to its sound, with the event loop watched.
        clock.start();
        lastTick = 0;
        worstLateNs = 0;
        ticker.start(10);
        Form1->BT_Compile->Click();
        ticker.stop();
        const qint64 totalNs = desktop.soundAtNs;
        if (desktop.sounds != std::vector<std::string>{"SYSTEMDEFAULT"}) {
            std::fprintf(stderr, "the compile failed\n");
            return 1;
        }
        // The same five steps once more, each timed on its own.
        fs::remove(image);
        double steps[5];
        const std::function<int()> step[5] = {
            [] { return Form1->WriteScriptAndTable(Form1->BT_Compile); },
            [] { return Form1->RunScriptCompiler(); },
            [] { return Form1->WriteLinkScript(Form1->BT_Compile); },
            [] { return Form1->RunImageLinker(); },
            [] { return Form1->WriteCompileReport(); },
        };
        for (int s = 0; s < 5; ++s) {
            QElapsedTimer t;
            t.start();
            if (step[s]() != 0) {
                std::fprintf(stderr, "step %d failed\n", s + 1);
                return 1;
            }
            steps[s] = Ms(t.nsecsElapsed());
        }
        std::printf("%-4d %10.1f %9.1f ms %8.1f %8.1f %8.1f %8.1f %8.1f\n", run, Ms(totalNs),
                    Ms(worstLateNs), steps[0], steps[1], steps[2], steps[3], steps[4]);
    }
    std::printf("image: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(image)));
    std::printf("targets: total under 1000 ms, no stall over 50 ms\n");
    return 0;
}
