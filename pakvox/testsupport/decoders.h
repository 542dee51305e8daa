// Decoders of the ".pvx" sound codings, for round trips in tests and the benchmark. They decode
// to the 16-bit scale on which the encoders work: (sample - 128) * 256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelo::support {

// data: a start record and codes as EncodeAdpcm wrote them; returns sampleCount samples.
std::vector<int16_t> DecodeAdpcm(const std::vector<uint8_t>& data, size_t sampleCount);

// data: a start record and packed 5-bit codes as EncodeUlaw wrote them.
std::vector<int16_t> DecodeUlaw(const std::vector<uint8_t>& data, size_t sampleCount);

}  // namespace qelo::support
