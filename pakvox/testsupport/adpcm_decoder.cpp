#include <stdexcept>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/testsupport/decoders.h"

namespace pakvox::testing {

std::vector<int16_t> DecodeAdpcm(const std::vector<uint8_t>& data, size_t sampleCount) {
    if (data.size() < kAdpcmStartRecordSize + (sampleCount + 1) / 2)
        throw std::invalid_argument("ADPCM data shorter than its sample count");
    AdpcmState s;
    s.predictor = static_cast<int16_t>(data[0] | (data[1] << 8));
    s.index = data[2];
    if (s.index > kAdpcmMaxIndex) throw std::invalid_argument("ADPCM start index out of range");
    std::vector<int16_t> out(sampleCount);
    for (size_t i = 0; i < sampleCount; ++i) {
        int code = (data[kAdpcmStartRecordSize + i / 2] >> ((i & 1) * 4)) & 0xF;
        AdpcmApply(s, code);
        out[i] = static_cast<int16_t>(s.predictor);
    }
    return out;
}

}  // namespace pakvox::testing
