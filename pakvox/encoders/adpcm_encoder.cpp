// Each code is chosen by looking a few samples ahead: the nearest code for the current sample
// and its neighbours are each followed by plain nearest-code coding of the next samples, and the
// code with the smallest total squared error wins. Plain nearest-code coding pays later for the
// step size that a choice leaves behind; the look-ahead sees that price.
#include <algorithm>
#include <cstdlib>

#include "pakvox/encoders/adpcm_codec.h"

namespace pakvox {
namespace {

constexpr int kLookahead = 3;
constexpr int kInitialWindow = 64;

// The code whose reconstruction lies nearest to target. The usual successive approximation
// rounds down; the nearest is that magnitude or the next one.
int NearestCode(const AdpcmState& s, int target) {
    const int step = kAdpcmStepTable[s.index];
    const int delta = target - s.predictor;
    const int sign = delta < 0 ? 8 : 0;
    const int mag = delta < 0 ? -delta : delta;
    int rest = mag, m = 0;
    if (rest >= step) {
        m = 4;
        rest -= step;
    }
    if (rest >= step >> 1) {
        m |= 2;
        rest -= step >> 1;
    }
    if (rest >= step >> 2) m |= 1;
    if (m < 7 && std::abs(AdpcmDiff(step, m + 1) - mag) < std::abs(mag - AdpcmDiff(step, m))) ++m;
    return sign | m;
}

int64_t Square(int64_t v) {
    return v * v;
}

// Squared error of nearest-code coding over count samples; stops early once it passes bound.
int64_t GreedyError(AdpcmState s, const int* target, int count, int64_t err, int64_t bound) {
    for (int i = 0; i < count && err < bound; ++i) {
        AdpcmApply(s, NearestCode(s, target[i]));
        err += Square(s.predictor - target[i]);
    }
    return err;
}

constexpr int64_t kNoBound = INT64_MAX;

int ChooseCode(const AdpcmState& s, const int* target, int ahead) {
    const int nearest = NearestCode(s, target[0]);
    const int sign = nearest & 8, mag = nearest & 7;
    // Its neighbours; at magnitude 0 the smallest step the other way instead of the one below.
    const int candidates[3] = {nearest, mag > 0 ? sign | (mag - 1) : sign ^ 8,
                               mag < 7 ? sign | (mag + 1) : -1};
    int best = nearest;
    int64_t bestErr = kNoBound;
    for (int c : candidates) {
        if (c < 0) continue;
        AdpcmState t = s;
        AdpcmApply(t, c);
        int64_t err = GreedyError(t, target + 1, ahead, Square(t.predictor - target[0]), bestErr);
        if (err < bestErr) {
            bestErr = err;
            best = c;
        }
    }
    return best;
}

// The step index that codes the opening of the sound best.
int InitialIndex(int predictor, const int* target, int window) {
    int best = 0;
    int64_t bestErr = kNoBound;
    for (int index = 0; index <= kAdpcmMaxIndex && window > 0; ++index) {
        int64_t err = GreedyError({predictor, index}, target, window, 0, bestErr);
        if (err < bestErr) {
            bestErr = err;
            best = index;
        }
    }
    return best;
}

}  // namespace

std::vector<uint8_t> EncodeAdpcm(const uint8_t* samples, size_t count) {
    const size_t n = CodedSampleCount(count);
    std::vector<int> target(n);
    for (size_t i = 0; i < n; ++i) target[i] = SampleTo16(samples[i]);

    AdpcmState state;
    state.predictor = n ? target[0] : 0;
    state.index = InitialIndex(state.predictor, target.data(),
                               static_cast<int>(std::min<size_t>(n, kInitialWindow)));

    std::vector<uint8_t> out(n / 2 + kAdpcmStartRecordSize, 0);
    const uint16_t pred = static_cast<uint16_t>(static_cast<int16_t>(state.predictor));
    out[0] = static_cast<uint8_t>(pred & 0xFF);
    out[1] = static_cast<uint8_t>(pred >> 8);
    out[2] = static_cast<uint8_t>(state.index);
    out[3] = 0;
    for (size_t i = 0; i < n; ++i) {
        const int ahead = static_cast<int>(std::min<size_t>(kLookahead, n - i - 1));
        const int code = ChooseCode(state, &target[i], ahead);
        AdpcmApply(state, code);
        out[kAdpcmStartRecordSize + i / 2] |= static_cast<uint8_t>(code << ((i & 1) * 4));
    }
    return out;
}

}  // namespace pakvox
