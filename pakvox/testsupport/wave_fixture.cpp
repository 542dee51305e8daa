#include "pakvox/testsupport/wave_fixture.h"

#include <stdexcept>

#include "imagetools/support/image_builder.h"

namespace pakvox::testing {
namespace {

void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Tag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

std::vector<uint8_t> WaveBytes(const WaveLayout& l, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T',
                                       4,   0,   0,   0,   't', 'e', 's', 't'};
    uint32_t riff = 4 + 24 + 8 + static_cast<uint32_t>(data.size() + (data.size() & 1));
    if (l.listChunkBeforeData) riff += 8 + static_cast<uint32_t>(list.size());
    Tag(out, "RIFF");
    Put(out, riff, 4);
    Tag(out, "WAVE");
    Tag(out, "fmt ");
    Put(out, 16, 4);
    Put(out, l.formatCode, 2);
    Put(out, l.channels, 2);
    Put(out, l.rate, 4);
    uint32_t blockAlign = l.channels * ((l.bits + 7) / 8);
    Put(out, l.rate * blockAlign, 4);
    Put(out, blockAlign, 2);
    Put(out, l.bits, 2);
    if (l.listChunkBeforeData) {
        Tag(out, "LIST");
        Put(out, static_cast<uint32_t>(list.size()), 4);
        out.insert(out.end(), list.begin(), list.end());
    }
    Tag(out, "data");
    Put(out, static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

void WriteWave8(const std::string& path, uint32_t rate, const std::vector<uint8_t>& samples) {
    WaveLayout layout;
    layout.rate = rate;
    WriteBytes(path, WaveBytes(layout, samples));
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!qelo::support::WriteFileBytes(path, bytes))
        throw std::runtime_error("cannot write " + path);
}

void WriteBytes(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace pakvox::testing
