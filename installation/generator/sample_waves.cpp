/*
 * Synthesizes the short waves offered for a first project. Each entry in SampleWaves is a list of
 * notes that Tones turns into samples and Wave packs into a file, both working from the one sample
 * rate, so that pitch and length come out as written.
 */
#include <algorithm>
#include <cmath>

#include "imagetools/builder/wave_file.h"
#include "installation/generator/generators.h"

namespace qelo::installation {

namespace {

constexpr int kRate = 8000;

struct Note {
    double startHz, endHz, seconds;  // a glide when the two frequencies differ
};

// Notes one after the other, each with a short attack and an exponential decay, as 8-bit
// unsigned samples around 128.
std::vector<uint8_t> Tones(const std::vector<Note>& notes, double decay) {
    std::vector<uint8_t> samples;
    for (const Note& n : notes) {
        const int count = static_cast<int>(n.seconds * kRate);
        double phase = 0;
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double hz = n.startHz + (n.endHz - n.startHz) * i / count;
            // The phase is summed step by step because the frequency may change within a note;
            // sin(2 * pi * hz * t) would overshoot the glide's end frequency.
            phase += 2 * M_PI * hz / kRate;
            // The last factor fades out the final 40 samples, so that the next note, which
            // restarts at phase 0, joins without a jump.
            const double env =
                std::exp(-t * decay) * std::min(1.0, i / 40.0) * std::min(1.0, (count - i) / 40.0);
            const double v = std::sin(phase) + 0.25 * std::sin(2 * phase);
            // At most 95 * 1.25 = 118.75 away from 128, so the result fits a byte.
            samples.push_back(static_cast<uint8_t>(std::lround(128 + 95 * env * v)));
        }
    }
    return samples;
}

std::vector<uint8_t> Wave(const std::vector<uint8_t>& samples) {
    support::WaveLayout layout;
    layout.rate = kRate;
    return support::WaveBytes(layout, samples);
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleWaves() {
    return {
        {"Beep.wav", Wave(Tones({{1000, 1000, 0.25}}, 4))},
        {"DingDong.wav", Wave(Tones({{784, 784, 0.35}, {622, 622, 0.5}}, 5))},
        {"Rise.wav", Wave(Tones({{300, 1500, 0.4}}, 1))},
        {"Melody.wav",
         Wave(
             Tones({{523, 523, 0.15}, {659, 659, 0.15}, {784, 784, 0.15}, {1047, 1047, 0.35}}, 3))},
    };
}

}  // namespace qelo::installation
