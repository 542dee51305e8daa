// Writes the seeds of wave_fuzz into the folder given: small wave files of the layouts that the
// reader accepts and of those it must refuse.
#include <cstdio>
#include <string>
#include <vector>

#include "imagetools/builder/wave_file.h"

// A wrong argument count or the first failed write ends the run with 1; seeds written before that
// failure stay in the folder.
int main(int argc, char** argv) {
    using qelo::support::WaveBytes;
    using qelo::support::WaveLayout;
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s folder\n", argv[0]);
        return 1;
    }
    // The cast to a byte wraps i * 5 into a sawtooth: sample 51 is 255, sample 52 is 260 - 256 =
    // 4. The 300 bytes divide evenly into frames of 1, 2 or 4 bytes, so the 8-bit, stereo, 16-bit
    // and float seeds built from them hold whole frames.
    std::vector<uint8_t> ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 5);
    // 101 bytes, since an odd length is the case in which RIFF pads a chunk to an even size.
    const std::vector<uint8_t> odd(ramp.begin(), ramp.begin() + 101);
    // The format code is the WAVE format tag: 1 is PCM, 3 is IEEE float, 7 is mu-law.
    auto layout = [](uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, bool list) {
        WaveLayout l;
        l.formatCode = format;
        l.channels = channels;
        l.rate = rate;
        l.bits = bits;
        l.listChunkBeforeData = list;
        return l;
    };
    std::vector<uint8_t> shortData = WaveBytes(layout(1, 1, 8000, 8, false), ramp);
    shortData.resize(shortData.size() - 150);  // the data chunk claims more than follows
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"pcm8-mono.wav", WaveBytes(layout(1, 1, 8000, 8, false), ramp)},
        {"pcm8-odd-length.wav", WaveBytes(layout(1, 1, 11025, 8, false), odd)},
        {"pcm8-list-chunk.wav", WaveBytes(layout(1, 1, 16000, 8, true), ramp)},
        {"pcm8-stereo.wav", WaveBytes(layout(1, 2, 22050, 8, false), ramp)},
        {"pcm16-mono.wav", WaveBytes(layout(1, 1, 8000, 16, false), ramp)},
        {"float32.wav", WaveBytes(layout(3, 1, 8000, 32, false), ramp)},
        {"ulaw.wav", WaveBytes(layout(7, 1, 8000, 8, false), ramp)},
        {"pcm8-short-data.wav", shortData},
        {"pcm8-empty.wav", WaveBytes(layout(1, 1, 8000, 8, false), {})},
    };
    for (const auto& s : seeds) {
        if (!qelo::support::WriteFileBytes(std::string(argv[1]) + "/" + s.name, s.bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", argv[1], s.name);
            return 1;
        }
    }
    return 0;
}
