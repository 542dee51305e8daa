// Written from the published IMA ADPCM tables and decoding step, apart from the encoder's own, so
// that a wrong entry or step in the codec shows as a decoded sound that no longer matches.
#include <stdexcept>

#include "pakvox/testsupport/decoders.h"

namespace qelo::support {
namespace {

constexpr size_t kStartRecord = 4;  // predictor (2 bytes), step index, 0
constexpr int kLastIndex = 88;

constexpr int kStepSizes[kLastIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndexMoves[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

std::vector<int16_t> DecodeAdpcm(const std::vector<uint8_t>& data, size_t sampleCount) {
    if (data.size() < kStartRecord + (sampleCount + 1) / 2)
        throw std::invalid_argument("ADPCM data shorter than its sample count");
    int predictor = static_cast<int16_t>(data[0] | (data[1] << 8));
    int index = data[2];
    if (index > kLastIndex) throw std::invalid_argument("ADPCM start index out of range");
    std::vector<int16_t> out(sampleCount);
    for (size_t i = 0; i < sampleCount; ++i) {
        // Two codes a byte, the earlier sample in the low nibble.
        const int pair = data[kStartRecord + i / 2];
        const int code = (i % 2 == 0 ? pair : pair >> 4) & 0xF;
        const int step = kStepSizes[index];
        int diff = step >> 3;
        if (code & 4) diff += step;
        if (code & 2) diff += step >> 1;
        if (code & 1) diff += step >> 2;
        predictor += (code & 8) ? -diff : diff;
        if (predictor > 32767) predictor = 32767;
        if (predictor < -32768) predictor = -32768;
        index += kIndexMoves[code];
        if (index < 0) index = 0;
        if (index > kLastIndex) index = kLastIndex;
        out[i] = static_cast<int16_t>(predictor);
    }
    return out;
}

}  // namespace qelo::support
