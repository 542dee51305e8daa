#include "gui/vcl/media_player.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>

#include <chrono>
#include <cstring>

#include "gui/vcl/alsa_errors.h"
#include "platform/regular_file.h"

namespace vcl {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

WaveSound ReadWaveSound(const std::string& path) {
    // A FIFO would hang the window until someone writes to it, a device might never end.
    qelo::platform::RegularFile in = qelo::platform::RegularFile::Open(path, O_RDONLY);
    std::string bytes;
    if (!in.ReadAll(bytes)) throw EMCIDeviceError(path + ": " + in.error());
    const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        throw EMCIDeviceError(path + ": not a RIFF WAVE file");
    WaveSound sound;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const std::uint8_t* chunk = file.data() + pos;
        const size_t size = Le32(chunk + 4);
        const size_t body = pos + 8;
        const size_t available = std::min(size, file.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
            if (Le16(chunk + 8) != 1) throw EMCIDeviceError(path + ": not PCM sound data");
            sound.channels = Le16(chunk + 10);
            sound.rate = static_cast<int>(Le32(chunk + 12));
            sound.bitsPerSample = Le16(chunk + 22);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
            sound.data.assign(file.begin() + static_cast<long>(body),
                              file.begin() + static_cast<long>(body + available));
            break;
        }
        pos = body + size + (size & 1);
    }
    if (!haveFormat || sound.channels < 1 || sound.rate < 1 ||
        (sound.bitsPerSample != 8 && sound.bitsPerSample != 16))
        throw EMCIDeviceError(path + ": unsupported wave format");
    return sound;
}

TMediaPlayer::TMediaPlayer(QObject* owner) : QObject(owner) {}

TMediaPlayer::~TMediaPlayer() {
    pendingNotify_ = false;
    Interrupt();
}

void TMediaPlayer::RequireOpen(const char* command) const {
    if (!open_) throw EMCIDeviceError(std::string(command) + ": no file is open");
}

void TMediaPlayer::Open() {
    Notify = false;
    Close();
    sound_ = ReadWaveSound(FileName);
    open_ = true;
}

void TMediaPlayer::Play() {
    const bool notify = Notify;
    Notify = false;
    RequireOpen("Play");
    Interrupt();
    playing_ = true;
    pendingNotify_ = notify;
    stop_ = false;
    worker_ = std::thread(&TMediaPlayer::Run, this, sound_, DeviceName, ++generation_, notify);
}

void TMediaPlayer::Stop() {
    Notify = false;
    RequireOpen("Stop");
    Interrupt();
}

void TMediaPlayer::Close() {
    Notify = false;
    Interrupt();
    open_ = false;
    sound_ = WaveSound();
}

void TMediaPlayer::Interrupt() {
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    if (playing_ && pendingNotify_) PostNotify(TMPNotifyValues::nvAborted, generation_);
    playing_ = false;
    pendingNotify_ = false;
}

void TMediaPlayer::PostNotify(TMPNotifyValues value, unsigned generation) {
    // Notifications arrive from the message loop, as the multimedia system's messages do.
    QMetaObject::invokeMethod(
        this,
        [this, value, generation] {
            // The end of a play that was interrupted meanwhile is never reported; the
            // interruption was.
            if (value == TMPNotifyValues::nvSuccessful) {
                if (!playing_ || generation != generation_) return;
                playing_ = false;
                pendingNotify_ = false;
            }
            notifyValue_ = value;
            if (OnNotify) Fire([&] { OnNotify(this); });
        },
        Qt::QueuedConnection);
}

void TMediaPlayer::Run(WaveSound sound, std::string device, unsigned generation, bool notify) {
    SilenceAlsaErrors();
    const int frameBytes = sound.channels * sound.bitsPerSample / 8;
    const snd_pcm_uframes_t frames = sound.data.size() / static_cast<size_t>(frameBytes);
    snd_pcm_t* pcm = nullptr;
    bool played = false;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) == 0) {
        if (snd_pcm_set_params(pcm,
                               sound.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                               SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(sound.channels),
                               static_cast<unsigned>(sound.rate), 1, 100000) == 0) {
            played = true;
            snd_pcm_uframes_t done = 0;
            const snd_pcm_uframes_t step = static_cast<snd_pcm_uframes_t>(sound.rate / 20 + 1);
            while (done < frames && !stop_) {
                const snd_pcm_uframes_t n = std::min(step, frames - done);
                const snd_pcm_sframes_t w = snd_pcm_writei(
                    pcm, sound.data.data() + done * static_cast<size_t>(frameBytes), n);
                if (w < 0) {
                    if (snd_pcm_recover(pcm, static_cast<int>(w), 1) < 0) break;
                    continue;
                }
                done += static_cast<snd_pcm_uframes_t>(w);
            }
            if (stop_)
                snd_pcm_drop(pcm);
            else
                snd_pcm_drain(pcm);
        }
        snd_pcm_close(pcm);
    }
    if (!played) {
        // No sound output: the file takes its time all the same.
        const auto duration =
            std::chrono::milliseconds(static_cast<long long>(frames) * 1000 / sound.rate);
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, duration, [this] { return stop_.load(); });
    }
    if (!stop_ && notify) PostNotify(TMPNotifyValues::nvSuccessful, generation);
}

}  // namespace vcl
