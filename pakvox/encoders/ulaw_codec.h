// The "5-bit u-Law" coding (".EQ01"): each sample is a sign and one of 16 companded magnitudes
// around the sound's centre value, scaled to the sound's peak. Eight 5-bit codes are packed into
// 5 bytes, the first code in the lowest bits. A 5-byte start record carries what the decoder
// needs: code width, companding parameter, centre and peak.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pakvox {

inline constexpr int kUlawStartRecordSize = 5;
inline constexpr int kUlawLevels = 16;

struct UlawStartRecord {
    uint8_t bits = 5;
    uint8_t mu = 26;
    uint8_t centre = 128;  // the sample value that stands for silence
    uint8_t peak = 1;      // the largest distance from the centre, 1..255
};

// Reconstruction magnitudes in 1/16 of a sample step:
// round(16 * peak * ((1 + mu)^(m / 15) - 1) / mu) for m = 0..15.
std::array<int, kUlawLevels> UlawLevels(int mu, int peak);

// Encodes the first count / 8 * 8 samples: count / 8 * 5 + 5 bytes.
std::vector<uint8_t> EncodeUlaw(const uint8_t* samples, size_t count, int mu);

}  // namespace pakvox
