#include <cmath>

#include "installation/generator/generators.h"

namespace qelo::installation {
namespace {

void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> ChimeWave() {
    constexpr int kRate = 8000;
    // Two bell-like notes, C6 then G6, each decaying.
    const struct { double freq, seconds; } notes[] = {{1046.5, 0.12}, {1568.0, 0.28}};
    std::vector<uint8_t> samples;
    for (const auto& n : notes) {
        int count = static_cast<int>(n.seconds * kRate);
        for (int i = 0; i < count; ++i) {
            double t = static_cast<double>(i) / kRate;
            double env = std::exp(-t * 9.0) * std::min(1.0, i / 40.0);
            double v = std::sin(2 * M_PI * n.freq * t) + 0.3 * std::sin(2 * M_PI * 2 * n.freq * t);
            samples.push_back(static_cast<uint8_t>(std::lround(128 + 85 * env * v)));
        }
    }
    std::vector<uint8_t> out;
    const uint32_t size = static_cast<uint32_t>(samples.size());
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put(out, 36 + size + (size & 1), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(out, 16, 4);
    Put(out, 1, 2);      // PCM
    Put(out, 1, 2);      // mono
    Put(out, kRate, 4);  // rate
    Put(out, kRate, 4);  // bytes per second
    Put(out, 1, 2);      // block align
    Put(out, 8, 2);      // bits
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put(out, size, 4);
    out.insert(out.end(), samples.begin(), samples.end());
    if (size & 1) out.push_back(0x80);
    return out;
}

}  // namespace qelo::installation
