#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/encoders/ulaw_codec.h"

namespace pakvox {

std::array<int, kUlawLevels> UlawLevels(int mu, int peak) {
    std::array<int, kUlawLevels> levels{};
    for (int m = 0; m < kUlawLevels; ++m) {
        double shape = (std::pow(1.0 + mu, m / 15.0) - 1.0) / mu;
        levels[m] = static_cast<int>(std::lround(16.0 * peak * shape));
    }
    return levels;
}

std::vector<uint8_t> EncodeUlaw(const uint8_t* samples, size_t count, int mu) {
    size_t n = CodedSampleCount(count);
    UlawStartRecord rec;
    rec.mu = static_cast<uint8_t>(mu);
    if (n > 0) {
        uint64_t sum = 0;
        for (size_t i = 0; i < n; ++i) sum += samples[i];
        rec.centre = static_cast<uint8_t>((sum + n / 2) / n);
        int peak = 1;
        for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(samples[i] - rec.centre));
        rec.peak = static_cast<uint8_t>(peak);
    }

    // Every distance from the centre maps to its nearest level once, so coding is a lookup.
    std::array<int, kUlawLevels> levels = UlawLevels(rec.mu, rec.peak);
    std::array<uint8_t, 256> magnitude{};
    for (int d = 0; d < 256; ++d) {
        int best = 0;
        for (int m = 1; m < kUlawLevels; ++m)
            if (std::abs(16 * d - levels[m]) < std::abs(16 * d - levels[best])) best = m;
        magnitude[d] = static_cast<uint8_t>(best);
    }

    std::vector<uint8_t> out(n / 8 * 5 + kUlawStartRecordSize, 0);
    out[0] = rec.bits;
    out[1] = rec.mu;
    out[2] = rec.centre;
    out[3] = rec.peak;
    out[4] = 0;
    for (size_t g = 0; g < n / 8; ++g) {
        uint64_t packed = 0;
        for (int k = 0; k < 8; ++k) {
            int d = samples[g * 8 + k] - rec.centre;
            uint64_t code = magnitude[std::abs(d)] | (d < 0 ? 16u : 0u);
            packed |= code << (5 * k);
        }
        for (int b = 0; b < 5; ++b)
            out[kUlawStartRecordSize + g * 5 + b] = static_cast<uint8_t>(packed >> (8 * b));
    }
    return out;
}

}  // namespace pakvox
