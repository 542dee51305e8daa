// The test decoders against samples worked out by hand from the published tables and the level
// formula, and the codec's own decoding step against the decoders, entry by entry: the round
// trips can then trust the decoders, and a wrong table entry in the codec fails here.
#include <gtest/gtest.h>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/encoders/ulaw_codec.h"
#include "pakvox/testsupport/decoders.h"

namespace pakvox {
namespace {

namespace support = qelo::support;

struct KnownSamples {
    const char* name;
    std::vector<uint8_t> data;  // start record, then codes
    std::vector<int16_t> samples;
};

TEST(AdpcmDecoder, KnownCodes) {
    const KnownSamples cases[] = {
        // From 0 at index 0, codes 7 7 15 0 8 4: steps 7, 16, 34, 73, 66, 60.
        {"small steps", {0x00, 0x00, 0, 0, 0x77, 0x0F, 0x48}, {11, 41, -22, -13, -21, 46}},
        // From 32000 at index 88, codes 7 15 15 0 7: both clamps, then index 87 (step 29794).
        {"clamps", {0x00, 0x7D, 88, 0, 0xF7, 0x0F, 0x07}, {32767, -28669, -32768, -28673, 27190}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(support::DecodeAdpcm(c.data, c.samples.size()), c.samples) << c.name;
}

TEST(UlawDecoder, KnownCodes) {
    // mu 26: (1 + mu)^(m/15) is 3 at m = 5 and 9 at m = 10, so the levels are round numbers:
    // L(5) = round(16 * peak * 2 / 26), L(10) = round(16 * peak * 8 / 26), L(15) = 16 * peak.
    const KnownSamples cases[] = {
        // codes 0 5 10 15 21 31 16 26 around 128, peak 100: levels 0, 123, 492, 1600.
        {"centre 128",
         {5, 26, 128, 100, 0, 0xA0, 0xA8, 0x57, 0x3F, 0xD4},
         {0, 1968, 7872, 25600, -1968, -25600, 0, -7872}},
        // codes 15 5 0 31 21 15 15 15 around 100, peak 6: levels 0, 7, 96.
        {"centre 100",
         {5, 26, 100, 6, 0, 0xAF, 0x80, 0x5F, 0xDF, 0x7B},
         {-5632, -7056, -7168, -8704, -7280, -5632, -5632, -5632}},
        // codes 15 31 0 ... around 255, peak 127: the top clamps, the bottom reaches 128.
        {"clamp",
         {5, 26, 255, 127, 0, 0xEF, 0x03, 0x00, 0x00, 0x00},
         {32767, 0, 32512, 32512, 32512, 32512, 32512, 32512}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(support::DecodeUlaw(c.data, c.samples.size()), c.samples) << c.name;
}

// What the chip reconstructs is what the encoder must track: every step index with every code,
// from the middle and from both ends of the range. The code after it, of the other sign, shows
// the index that the step moved to.
TEST(AdpcmCodec, DecodingStepMatchesThePublishedTables) {
    for (const int start : {0, 32000, -32000}) {
        for (int index = 0; index <= kAdpcmMaxIndex; ++index) {
            for (int code = 0; code < 16; ++code) {
                const int next = (code & 8) ? 7 : 15;
                const std::vector<uint8_t> data = {
                    static_cast<uint8_t>(start & 0xFF), static_cast<uint8_t>((start >> 8) & 0xFF),
                    static_cast<uint8_t>(index), 0, static_cast<uint8_t>(code | next << 4)};
                AdpcmState s{start, index};
                std::vector<int16_t> codec;
                for (const int c : {code, next}) {
                    AdpcmApply(s, c);
                    codec.push_back(static_cast<int16_t>(s.predictor));
                }
                ASSERT_EQ(codec, support::DecodeAdpcm(data, 2))
                    << "from " << start << " at index " << index << ", code " << code;
            }
        }
    }
}

TEST(UlawCodec, LevelsMatchTheFormula) {
    for (const int mu : {1, 8, 26, 100, 255}) {
        for (const int peak : {1, 6, 100, 127}) {
            // Codes 0..15 above the centre, then 16..31 below it.
            std::vector<uint8_t> data = {5, static_cast<uint8_t>(mu), 128,
                                         static_cast<uint8_t>(peak), 0};
            for (int group = 0; group < 4; ++group) {
                uint64_t packed = 0;
                for (int k = 0; k < 8; ++k)
                    packed |= static_cast<uint64_t>(group * 8 + k) << (5 * k);
                for (int b = 0; b < 5; ++b) data.push_back(static_cast<uint8_t>(packed >> (8 * b)));
            }
            const std::vector<int16_t> decoded = support::DecodeUlaw(data, 32);
            const std::array<int, kUlawLevels> levels = UlawLevels(mu, peak);
            for (int m = 0; m < kUlawLevels; ++m) {
                EXPECT_EQ(decoded[m], levels[m] * 16)
                    << "mu " << mu << ", peak " << peak << ", m " << m;
                EXPECT_EQ(decoded[16 + m], -levels[m] * 16)
                    << "mu " << mu << ", peak " << peak << ", m " << m;
            }
        }
    }
}

}  // namespace
}  // namespace pakvox
