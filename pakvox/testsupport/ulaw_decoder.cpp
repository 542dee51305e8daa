// Written from the level formula of the ".pvx" description, apart from the encoder's own levels,
// so that a wrong level in the codec shows as a decoded sound that no longer matches.
#include <cmath>
#include <stdexcept>

#include "pakvox/testsupport/decoders.h"

namespace qelo::support {
namespace {

constexpr size_t kStartRecord = 5;  // code width, mu, centre, peak, 0
constexpr size_t kGroupBytes = 5;   // eight 5-bit codes

// L(m) = round(16 * peak * ((1 + mu)^(m/15) - 1) / mu), in 1/16 of a sample step.
int Level(int mu, int peak, int m) {
    return static_cast<int>(std::lround(16.0 * peak * (std::pow(1.0 + mu, m / 15.0) - 1.0) / mu));
}

}  // namespace

std::vector<int16_t> DecodeUlaw(const std::vector<uint8_t>& data, size_t sampleCount) {
    if (data.size() < kStartRecord + sampleCount / 8 * kGroupBytes || sampleCount % 8 != 0)
        throw std::invalid_argument("u-Law data do not match their sample count");
    if (data[0] != 5) throw std::invalid_argument("u-Law start record names another code width");
    const int mu = data[1], centre = data[2], peak = data[3];
    int levels[16];
    for (int m = 0; m < 16; ++m) levels[m] = Level(mu, peak, m);
    std::vector<int16_t> out(sampleCount);
    for (size_t g = 0; g < sampleCount / 8; ++g) {
        uint64_t packed = 0;
        for (size_t b = 0; b < kGroupBytes; ++b)
            packed |= static_cast<uint64_t>(data[kStartRecord + g * kGroupBytes + b]) << (8 * b);
        for (int k = 0; k < 8; ++k) {
            const int code = static_cast<int>((packed >> (5 * k)) & 0x1F);
            const int level = levels[code & 15];
            // centre -/+ L/16 sample steps, on the 16-bit scale (x - 128) * 256.
            const int v = ((centre - 128) * 16 + ((code & 16) ? -level : level)) * 16;
            out[g * 8 + k] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
        }
    }
    return out;
}

}  // namespace qelo::support
