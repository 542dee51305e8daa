#include <stdexcept>

#include "pakvox/encoders/ulaw_codec.h"
#include "pakvox/testsupport/decoders.h"

namespace pakvox::testing {

std::vector<int16_t> DecodeUlaw(const std::vector<uint8_t>& data, size_t sampleCount) {
    if (data.size() < kUlawStartRecordSize + sampleCount / 8 * 5 || sampleCount % 8 != 0)
        throw std::invalid_argument("u-Law data do not match their sample count");
    if (data[0] != 5) throw std::invalid_argument("u-Law start record names another code width");
    int mu = data[1], centre = data[2], peak = data[3];
    std::array<int, kUlawLevels> levels = UlawLevels(mu, peak);
    std::vector<int16_t> out(sampleCount);
    for (size_t g = 0; g < sampleCount / 8; ++g) {
        uint64_t packed = 0;
        for (int b = 0; b < 5; ++b)
            packed |= static_cast<uint64_t>(data[kUlawStartRecordSize + g * 5 + b]) << (8 * b);
        for (int k = 0; k < 8; ++k) {
            int code = static_cast<int>((packed >> (5 * k)) & 0x1F);
            int level = levels[code & 15];
            int v16 = (centre - 128) * 16 + ((code & 16) ? -level : level);  // 1/16 steps
            int v = v16 * 16;
            out[g * 8 + k] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
        }
    }
    return out;
}

}  // namespace pakvox::testing
