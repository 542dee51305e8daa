// The "4-bit ADPCM" coding: IMA-style ADPCM on the 16-bit scale of the 8-bit samples, a 4-byte
// start record (predictor, step index) and two codes per byte, the earlier sample in the low
// nibble. The decoder step lives here too, since the encoder must track exactly what the chip
// will reconstruct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pakvox {

inline constexpr int kAdpcmStartRecordSize = 4;
inline constexpr int kAdpcmMaxIndex = 88;

inline constexpr int16_t kAdpcmStepTable[kAdpcmMaxIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr int8_t kAdpcmIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct AdpcmState {
    int predictor = 0;  // -32768..32767
    int index = 0;      // 0..88
};

// The difference that the magnitude bits 0-2 of a code stand for at step.
inline int AdpcmDiff(int step, int magnitude) {
    return (step >> 3) + ((magnitude & 4) ? step : 0) + ((magnitude & 2) ? step >> 1 : 0) +
           ((magnitude & 1) ? step >> 2 : 0);
}

// The decoder's step for one 4-bit code: bit 3 is the sign, bits 0-2 the magnitude.
inline void AdpcmApply(AdpcmState& s, int code) {
    int diff = AdpcmDiff(kAdpcmStepTable[s.index], code);
    int p = (code & 8) ? s.predictor - diff : s.predictor + diff;
    s.predictor = p > 32767 ? 32767 : (p < -32768 ? -32768 : p);
    int i = s.index + kAdpcmIndexStep[code & 7];
    s.index = i < 0 ? 0 : (i > kAdpcmMaxIndex ? kAdpcmMaxIndex : i);
}

// An 8-bit unsigned sample on the 16-bit scale the codec works in.
inline int SampleTo16(uint8_t x) {
    return (static_cast<int>(x) - 128) * 256;
}

// Samples that a coded sound holds: whole groups of 8, the rest (under 1 ms) is dropped so that
// the size is the one the workbench predicts.
inline size_t CodedSampleCount(size_t n) {
    return n / 8 * 8;
}

// Encodes the first CodedSampleCount(count) samples: count / 8 * 4 + 4 bytes.
std::vector<uint8_t> EncodeAdpcm(const uint8_t* samples, size_t count);

}  // namespace pakvox
