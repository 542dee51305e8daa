// Test material: a speech-like signal that needs no outside tool, and the signal-to-noise ratio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelo::support {

// Voiced syllables (a pulse train with wandering pitch through three formant resonators),
// unvoiced hiss and pauses, as 8-bit unsigned samples at the given rate. Fixed seed.
std::vector<uint8_t> SpeechLikeSignal(size_t count, int rate, uint32_t seed = 1);

// 10 log10(signal power / noise power) of decoded against original, both on the 16-bit scale
// (original 8-bit samples as (x - 128) * 256), over the shorter of the two.
double SignalToNoiseDb(const std::vector<uint8_t>& original, const std::vector<int16_t>& decoded);

}  // namespace qelo::support
