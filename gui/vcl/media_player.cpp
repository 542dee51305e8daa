/*
 * Reads a whole wave file into memory, checks that it holds plain 8- or 16-bit PCM and plays it
 * through ALSA on a worker thread. Play gives the worker its own copies of the sound and the
 * device name, and Interrupt stops it through stop_, mutex_ and wake_. The worker leaves playing_,
 * pendingNotify_ and generation_ alone and reports its end by queuing a call to the player's
 * thread. Open, Play, Stop and Close go through Interrupt, so an old worker is joined before a
 * sound is replaced or started.
 */
#include "gui/vcl/media_player.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "gui/vcl/alsa_errors.h"
#include "platform/regular_file.h"

namespace vcl {
namespace {

// Wave headers are little-endian. The top byte is widened before its shift because a value of 128
// or more would reach the sign bit of a plain int.
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// libsndfile parses the bytes already read, through its virtual I/O.
struct MemoryFile {
    const std::string& bytes;
    sf_count_t at = 0;
};

sf_count_t MemoryLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? file.at
                            : whence == SEEK_END ? MemoryLength(user)
                                                 : 0;
    // The position stays between 0 and the size, so MemoryRead can subtract it without going
    // negative: in a 100-byte file a seek to 120 lands on 100, and the next read yields 0.
    file.at = std::clamp<sf_count_t>(base + offset, 0, MemoryLength(user));
    return file.at;
}

sf_count_t MemoryRead(void* to, sf_count_t count, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, MemoryLength(user) - file.at);
    std::memcpy(to, file.bytes.data() + file.at, static_cast<size_t>(n));
    file.at += n;
    return n;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t MemoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->at;
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

WaveSound ReadWaveSound(const std::string& path) {
    // A FIFO would hang the window until someone writes to it, a device might never end.
    qelo::platform::RegularFile in = qelo::platform::RegularFile::Open(path, O_RDONLY);
    std::string bytes;
    if (!in.ReadAll(bytes)) throw EMCIDeviceError(path + ": " + in.error());
    const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (bytes.size() < 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        throw EMCIDeviceError(path + ": not a RIFF WAVE file");

    MemoryFile memory{bytes};
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SndfileCloser> wave(
        sf_open_virtual(&io, SFM_READ, &info, &memory));
    // The 36 bytes tested below are 12 of RIFF header, 8 of chunk header and 16 of format fields;
    // the tag sits at offset 20, where 1 means PCM.
    if (!wave) {
        // The library refuses what it cannot decode, a codec it does not know among them; the
        // tag of the format chunk where every writer puts it, first, still names such a file.
        const bool otherCodec = bytes.size() >= 36 && std::memcmp(head + 12, "fmt ", 4) == 0 &&
                                Le32(head + 16) >= 16 && Le16(head + 20) != 1;
        throw EMCIDeviceError(path +
                              (otherCodec ? ": not PCM sound data" : ": unsupported wave format"));
    }
    // The extensible format's tag is no plain PCM tag, whatever it wraps.
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    const bool pcm = encoding == SF_FORMAT_PCM_U8 || encoding == SF_FORMAT_PCM_S8 ||
                     encoding == SF_FORMAT_PCM_16 || encoding == SF_FORMAT_PCM_24 ||
                     encoding == SF_FORMAT_PCM_32;
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV || !pcm)
        throw EMCIDeviceError(path + ": not PCM sound data");
    if (encoding != SF_FORMAT_PCM_U8 && encoding != SF_FORMAT_PCM_16)
        throw EMCIDeviceError(path + ": unsupported wave format");

    WaveSound sound;
    sound.channels = info.channels;
    sound.rate = info.samplerate;
    sound.bitsPerSample = encoding == SF_FORMAT_PCM_U8 ? 8 : 16;
    // The frames that the file holds: a data chunk cut short plays what is there.
    sound.data.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels) *
                      static_cast<size_t>(sound.bitsPerSample / 8));
    // The samples are copied undecoded, and a short count trims data to what arrived. One second
    // of 16-bit stereo at 22050 Hz asks for 22050 * 2 * 2 = 88200 bytes.
    const sf_count_t got =
        sf_read_raw(wave.get(), sound.data.data(), static_cast<sf_count_t>(sound.data.size()));
    sound.data.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)));
    return sound;
}

TMediaPlayer::TMediaPlayer(QObject* owner) : QObject(owner) {}

TMediaPlayer::~TMediaPlayer() {
    // Cleared first so that Interrupt posts no nvAborted for an object about to vanish. The join
    // inside it keeps the worker from outliving the members it uses.
    pendingNotify_ = false;
    Interrupt();
}

void TMediaPlayer::RequireOpen(const char* command) const {
    if (!open_) throw EMCIDeviceError(std::string(command) + ": no file is open");
}

void TMediaPlayer::Open() {
    Notify = false;
    // The old sound goes before the new file is read, so a ReadWaveSound that throws leaves the
    // player closed.
    Close();
    sound_ = ReadWaveSound(FileName);
    open_ = true;
}

void TMediaPlayer::Play() {
    // Taken and reset before the check, so a Play that throws uses Notify up as well.
    const bool notify = Notify;
    Notify = false;
    RequireOpen("Play");
    Interrupt();
    playing_ = true;
    pendingNotify_ = notify;
    // Lowered only after Interrupt has joined the old worker, which would otherwise miss its stop
    // and play on.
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
    // A worker that ended by itself is still joinable and must be joined too: assigning a new
    // thread to a joinable worker_ would terminate the program.
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex, so the silent wait in Run cannot find stop_ false and then miss
            // the wake-up just before it sleeps.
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
                // Say play 1 ends and queues its success, but Play is called before that is
                // delivered. Interrupt queues nvAborted for play 1 if it asked for a notification,
                // generation_ becomes 2, and the late success, still carrying 1, is dropped here.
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
            // Each write covers about a twentieth of a second, 2206 frames at 44100 Hz, so stop_
            // is tested often. The added 1 keeps the step above 0 for tiny rates.
            const snd_pcm_uframes_t step = static_cast<snd_pcm_uframes_t>(sound.rate / 20 + 1);
            while (done < frames && !stop_) {
                const snd_pcm_uframes_t n = std::min(step, frames - done);
                const snd_pcm_sframes_t w = snd_pcm_writei(
                    pcm, sound.data.data() + done * static_cast<size_t>(frameBytes), n);
                if (w < 0) {
                    // After a recovered underrun or suspend, done has not moved, so the loop
                    // writes the same block again.
                    if (snd_pcm_recover(pcm, static_cast<int>(w), 1) < 0) break;
                    continue;
                }
                done += static_cast<snd_pcm_uframes_t>(w);
            }
            // Dropping discards what is still buffered, so a stop takes effect at once; draining
            // waits until it has sounded, so the end is not reported early.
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
        // 44100 frames at 22050 Hz wait 2000 ms. The predicate is tested before sleeping too, so
        // an earlier stop ends the wait immediately.
        wake_.wait_for(lock, duration, [this] { return stop_.load(); });
    }
    if (!stop_ && notify) PostNotify(TMPNotifyValues::nvSuccessful, generation);
}

}  // namespace vcl
