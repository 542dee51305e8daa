/*
 * Makes repeatable test sound and measures how far a decoded copy strays from it. The generator
 * cuts time into random segments of 60 to 260 ms and sends pulses or noise through three parallel
 * resonators, then through an envelope and a soft limiter. Its random numbers come from one
 * engine, so adding or reordering a draw changes the sound that follows.
 */
#include "pakvox/testsupport/signals.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace qelo::support {
namespace {

// Two-pole resonator at frequency f with bandwidth bw.
struct Resonator {
    double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
    // Leaves y1 and y2 alone, so the old ringing carries over into the new segment. A positive bw
    // keeps r below 1, which makes that ringing die out.
    void Set(double f, double bw, int rate) {
        double r = std::exp(-M_PI * bw / rate);
        a1 = 2 * r * std::cos(2 * M_PI * f / rate);
        a2 = -r * r;
        gain = 1 - r;
    }
    double Step(double x) {
        double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace

std::vector<uint8_t> SpeechLikeSignal(size_t count, int rate, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::vector<uint8_t> out(count);
    Resonator f1, f2, f3;
    double phase = 0, envelope = 0, level = 0, pitch = 120;
    size_t segmentLeft = 0;
    int kind = 0;  // 0 pause, 1 voiced, 2 hiss
    for (size_t i = 0; i < count; ++i) {
        if (segmentLeft == 0) {
            double r = uni(rng);
            kind = r < 0.15 ? 0 : (r < 0.8 ? 1 : 2);
            segmentLeft = static_cast<size_t>(rate * (0.06 + 0.2 * uni(rng)));
            level = kind == 0 ? 0 : 0.3 + 0.7 * uni(rng);
            pitch = 90 + 130 * uni(rng);
            f1.Set(300 + 500 * uni(rng), 80, rate);
            f2.Set(900 + 1300 * uni(rng), 120, rate);
            f3.Set(2300 + 800 * uni(rng), 200, rate);
        }
        --segmentLeft;
        // Closes 40/rate of the gap per sample (0.005 at 8000 Hz, a time constant of 25 ms). A
        // pause is fed noise too; only this fade towards 0 silences it.
        envelope += (level - envelope) * (40.0 / rate);
        double excitation;
        if (kind == 1) {
            pitch *= 1 + 0.0004 * (uni(rng) - 0.5);
            phase += pitch / rate;
            excitation = phase >= 1 ? (phase -= 1, 1.0) : 0.0;
            // Takes off the pulses' mean, 6 per rate/pitch samples, so that the resonators get no
            // constant offset.
            excitation = excitation * 6 - 6.0 * pitch / rate;
        } else {
            excitation = (uni(rng) - 0.5) * 0.8;
        }
        double y =
            2.2 * f1.Step(excitation) + 1.4 * f2.Step(excitation) + 0.8 * f3.Step(excitation);
        double v = 128 + 100 * envelope * std::tanh(y);
        out[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
    return out;
}

double SignalToNoiseDb(const std::vector<uint8_t>& original, const std::vector<int16_t>& decoded) {
    size_t n = std::min(original.size(), decoded.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = (original[i] - 128) * 256.0;
        double e = x - decoded[i];
        signal += x * x;
        noise += e * e;
    }
    // Also the result for empty input. For comparison, a sample of 138 is 2560, and decoding it as
    // 2550 gives 10 log10(65536), about 48.2 dB.
    if (noise == 0) return INFINITY;
    return 10 * std::log10(signal / noise);
}

}  // namespace qelo::support
