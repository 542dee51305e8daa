/*
 * Synthesizes the lead-in chime sample by sample and wraps it as a wave file, using one rate for
 * both the tones and the header.
 */
#include <cmath>

#include "imagetools/builder/wave_file.h"
#include "installation/generator/generators.h"

namespace qelo::installation {

std::vector<uint8_t> ChimeWave() {
    constexpr int kRate = 8000;
    // Two bell-like notes, C6 then G6, each decaying.
    const struct { double freq, seconds; } notes[] = {{1046.5, 0.12}, {1568.0, 0.28}};
    std::vector<uint8_t> samples;
    for (const auto& n : notes) {
        int count = static_cast<int>(n.seconds * kRate);
        for (int i = 0; i < count; ++i) {
            double t = static_cast<double>(i) / kRate;
            // The ramp over the first 40 samples, 5 ms, avoids a click at the note's start.
            double env = std::exp(-t * 9.0) * std::min(1.0, i / 40.0);
            double v = std::sin(2 * M_PI * n.freq * t) + 0.3 * std::sin(2 * M_PI * 2 * n.freq * t);
            // The peak is below 85 * 1.3 = 110.5, so values stay within 17 to 239 and the cast
            // cannot wrap.
            samples.push_back(static_cast<uint8_t>(std::lround(128 + 85 * env * v)));
        }
    }
    support::WaveLayout layout;
    layout.rate = kRate;
    return support::WaveBytes(layout, samples);
}

}  // namespace qelo::installation
