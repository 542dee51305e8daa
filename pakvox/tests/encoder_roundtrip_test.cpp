// Round trips through each encoder and its decoder: sizes as the workbench predicts them, and
// quality that speech survives.
#include <gtest/gtest.h>

#include <cmath>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/encoders/ulaw_codec.h"
#include "pakvox/testsupport/decoders.h"
#include "pakvox/testsupport/signals.h"

namespace pakvox {
namespace {

namespace support = qelo::support;

// Only whole groups of eight samples are coded. The division drops the rest, so 7 samples leave
// just the start record, and 8003 samples give the 5005 u-Law bytes of 8000 (1000 * 5 + 5).
TEST(EncoderSizes, MatchTheSoundListSizes) {
    // n, ADPCM bytes n/8*4+4, u-Law bytes n/8*5+5
    const struct {
        size_t n, adpcm, ulaw;
    } cases[] = {{0, 4, 5},    {7, 4, 5},          {8, 8, 10},        {64, 36, 45},
                 {72, 40, 50}, {8000, 4004, 5005}, {8003, 4004, 5005}};
    for (const auto& c : cases) {
        std::vector<uint8_t> s = support::SpeechLikeSignal(c.n, 8000);
        EXPECT_EQ(EncodeAdpcm(s.data(), s.size()).size(), c.adpcm) << "n=" << c.n;
        EXPECT_EQ(EncodeUlaw(s.data(), s.size(), 26).size(), c.ulaw) << "n=" << c.n;
    }
}

TEST(AdpcmRoundTrip, SpeechKeepsItsShape) {
    std::vector<uint8_t> s = support::SpeechLikeSignal(8000 * 5, 8000);
    std::vector<uint8_t> coded = EncodeAdpcm(s.data(), s.size());
    std::vector<int16_t> decoded = support::DecodeAdpcm(coded, CodedSampleCount(s.size()));
    // This material is harsher than real speech (sharp glottal pulses); a broken coder falls
    // far below 0 dB.
    EXPECT_GT(support::SignalToNoiseDb(s, decoded), 12.0);
}

TEST(AdpcmRoundTrip, FullScaleSquareWaveAndSilenceStayInRange) {
    std::vector<uint8_t> s(4000, 128);
    // Half periods of 20 samples: 1000 / 20 = 50 is even, so the wave starts at 0 and turns to 255
    // at i = 1020. In 16 bits these are -32768 and 32512, so a predictor that wrapped instead of
    // clamping would flip sign and ruin the ratio below.
    for (size_t i = 1000; i < 3000; ++i) s[i] = (i / 20) % 2 ? 255 : 0;
    std::vector<uint8_t> coded = EncodeAdpcm(s.data(), s.size());
    std::vector<int16_t> decoded = support::DecodeAdpcm(coded, s.size());
    // The silent lead-in is reproduced almost exactly, the square wave closely.
    for (size_t i = 0; i < 1000; ++i) EXPECT_LE(std::abs(decoded[i]), 64) << i;
    EXPECT_GT(support::SignalToNoiseDb(s, decoded), 6.0);
}

TEST(AdpcmRoundTrip, StartRecordHoldsTheFirstSample) {
    std::vector<uint8_t> s(16, 200);
    std::vector<uint8_t> coded = EncodeAdpcm(s.data(), s.size());
    // The low byte comes first: 72 * 256 = 18432 = 0x4800 is stored as 0x00, 0x48. The cast brings
    // back the sign for first samples below 128.
    EXPECT_EQ(static_cast<int16_t>(coded[0] | coded[1] << 8), (200 - 128) * 256);
    // The start index is the encoder's own choice, so only its upper bound is fixed here.
    EXPECT_LE(coded[2], kAdpcmMaxIndex);
    EXPECT_EQ(coded[3], 0);
}

TEST(UlawRoundTrip, SpeechKeepsItsShape) {
    std::vector<uint8_t> s = support::SpeechLikeSignal(8000 * 5, 8000);
    std::vector<uint8_t> coded = EncodeUlaw(s.data(), s.size(), 26);
    std::vector<int16_t> decoded = support::DecodeUlaw(coded, CodedSampleCount(s.size()));
    EXPECT_GT(support::SignalToNoiseDb(s, decoded), 12.0);
}

TEST(UlawRoundTrip, QuietSoundUsesItsOwnScale) {
    // A sound of +-6 around a shifted centre is coded against its own peak, so the small
    // values come back nearly exact.
    std::vector<uint8_t> s(800);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<uint8_t>(100 + std::lround(6 * std::sin(i * 0.3)));
    std::vector<uint8_t> coded = EncodeUlaw(s.data(), s.size(), 26);
    EXPECT_EQ(coded[0], 5);
    EXPECT_EQ(coded[1], 26);
    EXPECT_EQ(coded[2], 100);
    // The samples run from 94 to 106, at most 6 away from the centre.
    EXPECT_EQ(coded[3], 6);
    std::vector<int16_t> decoded = support::DecodeUlaw(coded, s.size());
    // Dividing by 256 returns to 8-bit units around 128. With peak 6 the two top levels are 96 and
    // 76 sixteenths, 1.25 apart, so the nearest level is at most 0.625 off.
    for (size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(decoded[i] / 256.0, s[i] - 128, 0.75) << i;
}

TEST(UlawRoundTrip, FullRampStaysOrderedAndInRange) {
    std::vector<uint8_t> s(256 * 8);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(i / 8);
    std::vector<uint8_t> coded = EncodeUlaw(s.data(), s.size(), 26);
    std::vector<int16_t> decoded = support::DecodeUlaw(coded, s.size());
    EXPECT_LT(decoded.front(), -100 * 256);
    EXPECT_GT(decoded.back(), 100 * 256);
    // Neighbours may be equal, since 256 input values share at most 31 distinct levels (codes 0
    // and 16 both give the centre). A swapped sign or code order would show as a fall.
    for (size_t i = 1; i < decoded.size(); ++i) EXPECT_GE(decoded[i], decoded[i - 1]) << i;
    EXPECT_GT(support::SignalToNoiseDb(s, decoded), 20.0);
}

TEST(UlawRoundTrip, OneClickDoesNotCoarsenTheWholeSound) {
    std::vector<uint8_t> s(8000);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<uint8_t>(128 + std::lround(40 * std::sin(i * 0.05)));
    s[4000] = 255;
    std::vector<uint8_t> coded = EncodeUlaw(s.data(), s.size(), 26);
    // The click lies 127 above the centre and the sine only 40, so a peak of 127 would spend the
    // levels on a single sample.
    EXPECT_LT(coded[3], 127);  // scaled below the click
    std::vector<uint8_t> quiet(s);
    quiet[4000] = 128;
    std::vector<int16_t> decoded = support::DecodeUlaw(coded, s.size());
    std::vector<int16_t> reference =
        support::DecodeUlaw(EncodeUlaw(quiet.data(), quiet.size(), 26), s.size());
    // The clipped click itself must not count as noise. Both decoded signals get 0 there, which is
    // the 16-bit value of the 128 in quiet.
    decoded[4000] = reference[4000] = 0;
    quiet[4000] = 128;
    // The click may cost the rest of the sound at most 1 dB against the same sound coded without
    // it.
    EXPECT_GT(support::SignalToNoiseDb(quiet, decoded),
              support::SignalToNoiseDb(quiet, reference) - 1.0);
}

}  // namespace
}  // namespace pakvox
