// Wave files for tests, written byte by byte so that odd layouts can be made on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pakvox::testing {

struct WaveLayout {
    uint16_t formatCode = 1;  // 1 PCM
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 8;
    bool listChunkBeforeData = false;  // a chunk that readers at fixed offsets would trip over
};

// The file's bytes: RIFF, "fmt " (16 bytes), optionally a LIST chunk, then "data".
std::vector<uint8_t> WaveBytes(const WaveLayout& layout, const std::vector<uint8_t>& data);

// Writes an 8-bit mono PCM file with the canonical 44-byte header; throws on failure.
void WriteWave8(const std::string& path, uint32_t rate, const std::vector<uint8_t>& samples);

// Writes bytes (or a text's bytes) to a file; throws on failure.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteBytes(const std::string& path, const std::string& text);

}  // namespace pakvox::testing
