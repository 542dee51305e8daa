/*
 * Plays short wave files made on the spot through a TMediaPlayer and checks what is played, how
 * long it takes and which notifications arrive. The fixture's OnNotify handler records the value
 * of each notification, and the tests pump the application's events until the expected number has
 * come in. Samples are compared byte for byte through a device string that writes them to a file,
 * while an unknown device name serves for the timing, for Stop and for the unreported play.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>

#include "gui/testsupport/scripted_desktop.h"
#include "gui/vcl/application.h"
#include "gui/vcl/media_player.h"
#include "imagetools/builder/wave_file.h"
#include "platform/testsupport/temp_dir.h"

namespace {

// The stream closes on return, so the file is complete before a player opens it.
std::string WriteWave(const std::string& path, const std::vector<std::uint8_t>& samples, int rate) {
    qelo::support::WaveLayout layout;
    layout.rate = static_cast<std::uint32_t>(rate);
    const std::vector<std::uint8_t> bytes = qelo::support::WaveBytes(layout, samples);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
}

// Handles events until the count of notifications reaches n, or 5 s pass.
bool WaitForNotifications(const int& count, int n) {
    QElapsedTimer timer;
    timer.start();
    while (count < n && timer.elapsed() < 5000) vcl::Application->Wait(10);
    return count >= n;
}

class MediaPlayerTest : public ::testing::Test {
  protected:
    // Members are destroyed in reverse order, so the player goes before the application, and the
    // folder with its files goes last.
    qelo::support::TempDir dir_;
    qelo::support::ScriptedDesktop desktop_;
    vcl::TApplication app_;
    vcl::TMediaPlayer player_{nullptr};
    std::vector<vcl::TMPNotifyValues> notes_;
    int count_ = 0;
    void SetUp() override {
        player_.OnNotify = [this](vcl::TObject*) {
            notes_.push_back(player_.NotifyValue());
            ++count_;
        };
    }
};

TEST_F(MediaPlayerTest, PlaysTheSamplesAndReportsTheEnd) {
    std::vector<std::uint8_t> samples(800);
    // The values wrap at 256, so sample 37 is 259 - 256 = 3, and a lost or shifted sample shows in
    // the comparison.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
    const std::string wave = WriteWave(dir_ / "play.wav", samples, 8000);
    const std::string raw = dir_ / "played.raw";
    player_.DeviceName = "file:FILE=" + raw + ",FORMAT=raw";
    player_.FileName = wave;
    player_.Open();
    // Notify covers a single play: the next test sets it again for its second play, and its third,
    // without it, reports nothing.
    player_.Notify = true;
    player_.Play();
    ASSERT_TRUE(WaitForNotifications(count_, 1));
    EXPECT_EQ(notes_, std::vector<vcl::TMPNotifyValues>{vcl::TMPNotifyValues::nvSuccessful});
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::uint8_t> played((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(played, samples);
}

TEST_F(MediaPlayerTest, WithoutASoundCardTheFileTakesItsTime) {
    const std::string wave =
        WriteWave(dir_ / "silent.wav", std::vector<std::uint8_t>(2000, 0x80), 8000);
    player_.DeviceName = "no_such_device";
    player_.FileName = wave;
    player_.Open();
    player_.Notify = true;
    QElapsedTimer timer;
    timer.start();
    player_.Play();
    EXPECT_TRUE(player_.Playing());
    ASSERT_TRUE(WaitForNotifications(count_, 1));
    // 2000 samples at 8000 per second last 250 ms; the bound leaves 10 ms of tolerance.
    EXPECT_GE(timer.elapsed(), 240);
    EXPECT_EQ(notes_, std::vector<vcl::TMPNotifyValues>{vcl::TMPNotifyValues::nvSuccessful});

    // Stop reports the interrupted play once; its end never comes.
    player_.Notify = true;
    player_.Play();
    player_.Stop();
    ASSERT_TRUE(WaitForNotifications(count_, 2));
    // Longer than the 250 ms of the wave, so a late end of the stopped play would show up here.
    vcl::Application->Wait(400);
    EXPECT_EQ(notes_, (std::vector<vcl::TMPNotifyValues>{vcl::TMPNotifyValues::nvSuccessful,
                                                         vcl::TMPNotifyValues::nvAborted}));
    // Without Notify nothing is reported.
    player_.Play();
    vcl::Application->Wait(400);
    EXPECT_EQ(count_, 2);
}

TEST_F(MediaPlayerTest, FilesThatCannotBeOpened) {
    const std::string bad = dir_ / "bad.wav";
    std::ofstream(bad) << "RIFF....WAVEjunk";
    for (const std::string& path : {bad, bad + ".missing"}) {
        player_.FileName = path;
        EXPECT_THROW(player_.Open(), vcl::EMCIDeviceError) << path;
        EXPECT_FALSE(player_.IsOpen());
        EXPECT_THROW(player_.Stop(), vcl::EMCIDeviceError);
    }
}

}  // namespace
