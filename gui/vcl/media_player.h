// The media player: plays one wave file at a time through the sound card and reports the end of
// a play through OnNotify on the UI thread. Where the machine has no sound output the file plays
// silently for its duration, so the notifications come all the same.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui/vcl/control.h"

namespace vcl {

// A file the player cannot open or a command on a closed player; the message says which.
class EMCIDeviceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

// The sound data of a PCM wave file.
struct WaveSound {
    int channels = 0;
    int rate = 0;
    int bitsPerSample = 0;
    std::vector<std::uint8_t> data;
};

// Reads a RIFF WAVE file with PCM samples of 8 or 16 bits; throws EMCIDeviceError.
WaveSound ReadWaveSound(const std::string& path);

class TMediaPlayer : public QObject {
  public:
    explicit TMediaPlayer(QObject* owner);
    ~TMediaPlayer() override;

    std::string FileName;
    // Applies to the next command only, which resets it: a Play with Notify reports its end
    // (nvSuccessful), or its interruption by Stop, Open or Close (nvAborted).
    bool Notify = false;
    // The ALSA device the sound goes to.
    std::string DeviceName = "default";
    TNotifyEvent OnNotify;

    TMPNotifyValues NotifyValue() const { return notifyValue_; }
    bool IsOpen() const { return open_; }
    bool Playing() const { return playing_; }

    // Closes the file opened before, then opens FileName.
    void Open();
    // Starts playing from the start and returns at once.
    void Play();
    void Stop();
    void Close();

  private:
    void Interrupt();
    void PostNotify(TMPNotifyValues value, unsigned generation);
    void Run(WaveSound sound, std::string device, unsigned generation, bool notify);
    void RequireOpen(const char* command) const;

    WaveSound sound_;
    bool open_ = false;
    bool playing_ = false;
    bool pendingNotify_ = false;
    TMPNotifyValues notifyValue_ = TMPNotifyValues::nvSuccessful;
    unsigned generation_ = 0;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
};

}  // namespace vcl
