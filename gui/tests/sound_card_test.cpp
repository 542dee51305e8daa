#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include "gui/vcl/desktop.h"

namespace {

// The program plays its start sound first; from then on the sound card library prints nothing on
// the console, also where there is no sound card or the device is unknown. The capture redirects
// the descriptor itself, which the library writes to.
TEST(SoundCard, ErrorsAreNotPrinted) {
    ::testing::internal::CaptureStderr();
    vcl::TheDesktop().PlaySystemSound("SYSTEMDEFAULT");
    snd_pcm_t* pcm = nullptr;
    EXPECT_NE(snd_pcm_open(&pcm, "no_such_device", SND_PCM_STREAM_PLAYBACK, 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
