// Wave files written byte by byte: the installation's chime, and test fixtures that may need odd
// layouts on purpose. Header-only, so that tests which link nothing of this folder can use it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "imagetools/builder/image_builder.h"

namespace qelo::support {

struct WaveLayout {
    uint16_t formatCode = 1;  // 1 PCM
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 8;
    bool listChunkBeforeData = false;  // a chunk that readers at fixed offsets would trip over
};

// The file's bytes: RIFF, "fmt " (16 bytes), optionally a LIST chunk, then "data"; an odd data
// chunk is padded with a 0 byte. Without the LIST chunk the header is the canonical 44 bytes.
inline std::vector<uint8_t> WaveBytes(const WaveLayout& l, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T',
                                       4,   0,   0,   0,   't', 'e', 's', 't'};
    uint32_t riff = 4 + 24 + 8 + static_cast<uint32_t>(data.size() + (data.size() & 1));
    if (l.listChunkBeforeData) riff += 8 + static_cast<uint32_t>(list.size());
    tag("RIFF");
    put(riff, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(l.formatCode, 2);
    put(l.channels, 2);
    put(l.rate, 4);
    const uint32_t blockAlign = l.channels * ((l.bits + 7) / 8);
    put(l.rate * blockAlign, 4);
    put(blockAlign, 2);
    put(l.bits, 2);
    if (l.listChunkBeforeData) {
        tag("LIST");
        put(static_cast<uint32_t>(list.size()), 4);
        out.insert(out.end(), list.begin(), list.end());
    }
    tag("data");
    put(static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

// Writes an 8-bit mono PCM file with the canonical 44-byte header; throws on failure.
inline void WriteWave8(const std::string& path, uint32_t rate,
                       const std::vector<uint8_t>& samples) {
    WaveLayout layout;
    layout.rate = rate;
    if (!WriteFileBytes(path, WaveBytes(layout, samples)))
        throw std::runtime_error("cannot write " + path);
}

}  // namespace qelo::support
