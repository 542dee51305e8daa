// The peak in the start record is the scale of the levels. The largest distance from the centre
// is the natural choice, but a single loud click then spreads the levels thin for the whole
// sound; the encoder picks, from a histogram of the distances, the scale with the smallest total
// squared error, clipping included.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/encoders/ulaw_codec.h"

namespace pakvox {
namespace {

using MagnitudeTable = std::array<uint8_t, 256>;

// The nearest level for every distance from the centre, so that coding is a lookup.
MagnitudeTable NearestLevels(const std::array<int, kUlawLevels>& levels) {
    MagnitudeTable magnitude{};
    for (int d = 0; d < 256; ++d) {
        int best = 0;
        for (int m = 1; m < kUlawLevels; ++m)
            if (std::abs(16 * d - levels[m]) < std::abs(16 * d - levels[best])) best = m;
        magnitude[d] = static_cast<uint8_t>(best);
    }
    return magnitude;
}

int BestPeak(const std::array<uint64_t, 256>& histogram, int mu, int largest) {
    int best = largest;
    double bestErr = -1;
    for (int peak = largest; peak >= std::max(1, largest / 2); --peak) {
        std::array<int, kUlawLevels> levels = UlawLevels(mu, peak);
        MagnitudeTable magnitude = NearestLevels(levels);
        double err = 0;
        for (int d = 0; d <= largest; ++d) {
            double e = (16.0 * d - levels[magnitude[d]]) / 16.0;
            err += static_cast<double>(histogram[d]) * e * e;
        }
        if (bestErr < 0 || err < bestErr) {
            bestErr = err;
            best = peak;
        }
    }
    return best;
}

}  // namespace

std::array<int, kUlawLevels> UlawLevels(int mu, int peak) {
    std::array<int, kUlawLevels> levels{};
    for (int m = 0; m < kUlawLevels; ++m) {
        double shape = (std::pow(1.0 + mu, m / 15.0) - 1.0) / mu;
        levels[m] = static_cast<int>(std::lround(16.0 * peak * shape));
    }
    return levels;
}

std::vector<uint8_t> EncodeUlaw(const uint8_t* samples, size_t count, int mu) {
    const size_t n = CodedSampleCount(count);
    UlawStartRecord rec;
    rec.mu = static_cast<uint8_t>(mu);
    if (n > 0) {
        uint64_t sum = 0;
        for (size_t i = 0; i < n; ++i) sum += samples[i];
        rec.centre = static_cast<uint8_t>((sum + n / 2) / n);
        std::array<uint64_t, 256> histogram{};
        int largest = 1;
        for (size_t i = 0; i < n; ++i) {
            int d = std::abs(samples[i] - rec.centre);
            ++histogram[d];
            largest = std::max(largest, d);
        }
        rec.peak = static_cast<uint8_t>(BestPeak(histogram, mu, largest));
    }
    const MagnitudeTable magnitude = NearestLevels(UlawLevels(rec.mu, rec.peak));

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
