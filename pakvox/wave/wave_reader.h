// Reads the 8-bit mono PCM wave files that the script names, chunk by chunk.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pakvox {

struct WaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WaveData {
    uint32_t rate = 0;
    std::vector<uint8_t> samples;  // unsigned, 128 is silence
};

// Throws WaveError with the reason when the file is missing, no regular file, unreadable, not
// 8-bit mono PCM, or holds more than maxSamples samples.
WaveData ReadWave8(const std::string& path, int64_t maxSamples);

}  // namespace pakvox
