#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>

#include "gui/vcl/desktop.h"

namespace {

// Runs work with stderr going to a file and returns what was written there.
template <class Work>
std::string CaptureStderr(Work work) {
    const std::string path = ::testing::TempDir() + "stderr" + std::to_string(getpid());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* file = std::fopen(path.c_str(), "w");
    dup2(fileno(file), STDERR_FILENO);
    work();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(file);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    return text;
}

// The program plays its start sound first; from then on the sound card library prints nothing on
// the console, also where there is no sound card or the device is unknown.
TEST(SoundCard, ErrorsAreNotPrinted) {
    const std::string printed = CaptureStderr([] {
        vcl::TheDesktop().PlaySystemSound("SYSTEMDEFAULT");
        snd_pcm_t* pcm = nullptr;
        EXPECT_NE(snd_pcm_open(&pcm, "no_such_device", SND_PCM_STREAM_PLAYBACK, 0), 0);
    });
    EXPECT_EQ(printed, "");
}

}  // namespace
