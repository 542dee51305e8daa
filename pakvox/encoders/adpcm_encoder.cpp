// Each code is chosen by looking a few samples ahead: the nearest codes for the current sample
// are each followed by plain greedy coding of the next samples, and the code with the smallest
// total squared error wins. That avoids the step-size overshoots of plain greedy coding.
#include <algorithm>
#include <cstdlib>

#include "pakvox/encoders/adpcm_codec.h"

namespace pakvox {
namespace {

constexpr int kLookahead = 3;
constexpr int kInitialWindow = 64;

// The code whose reconstruction lies nearest to target (ties: the smaller magnitude).
int NearestCode(const AdpcmState& s, int target) {
    int step = kAdpcmStepTable[s.index];
    int delta = target - s.predictor;
    int sign = delta < 0 ? 8 : 0;
    int mag = std::abs(delta);
    int best = sign, bestErr = 1 << 30;
    int diff = step >> 3;
    for (int m = 0; m < 8; ++m) {
        int d = diff + ((m & 4) ? step : 0) + ((m & 2) ? step >> 1 : 0) + ((m & 1) ? step >> 2 : 0);
        int err = std::abs(mag - d);
        if (err < bestErr) {
            bestErr = err;
            best = sign | m;
        }
    }
    return best;
}

int64_t Square(int64_t v) {
    return v * v;
}

int64_t GreedyError(AdpcmState s, const int* target, int count) {
    int64_t err = 0;
    for (int i = 0; i < count; ++i) {
        AdpcmApply(s, NearestCode(s, target[i]));
        err += Square(s.predictor - target[i]);
    }
    return err;
}

int ChooseCode(const AdpcmState& s, const int* target, int ahead) {
    int nearest = NearestCode(s, target[0]);
    int sign = nearest & 8, mag = nearest & 7;
    int candidates[4] = {nearest, sign | std::max(mag - 1, 0), sign | std::min(mag + 1, 7),
                         (sign ^ 8)};
    int best = nearest;
    int64_t bestErr = -1;
    for (int c : candidates) {
        AdpcmState t = s;
        AdpcmApply(t, c);
        int64_t err = Square(t.predictor - target[0]) + GreedyError(t, target + 1, ahead);
        if (bestErr < 0 || err < bestErr) {
            bestErr = err;
            best = c;
        }
    }
    return best;
}

}  // namespace

std::vector<uint8_t> EncodeAdpcm(const uint8_t* samples, size_t count) {
    size_t n = CodedSampleCount(count);
    std::vector<int> target(n);
    for (size_t i = 0; i < n; ++i) target[i] = SampleTo16(samples[i]);

    AdpcmState state;
    state.predictor = n ? target[0] : 0;
    // The start index that codes the opening of the sound best.
    int window = static_cast<int>(std::min<size_t>(n, kInitialWindow));
    int64_t bestErr = -1;
    for (int index = 0; index <= kAdpcmMaxIndex && window > 0; ++index) {
        AdpcmState s{state.predictor, index};
        int64_t err = GreedyError(s, target.data(), window);
        if (bestErr < 0 || err < bestErr) {
            bestErr = err;
            state.index = index;
        }
    }

    std::vector<uint8_t> out(n / 2 + kAdpcmStartRecordSize, 0);
    uint16_t pred = static_cast<uint16_t>(static_cast<int16_t>(state.predictor));
    out[0] = static_cast<uint8_t>(pred & 0xFF);
    out[1] = static_cast<uint8_t>(pred >> 8);
    out[2] = static_cast<uint8_t>(state.index);
    out[3] = 0;
    for (size_t i = 0; i < n; ++i) {
        int ahead = static_cast<int>(std::min<size_t>(kLookahead, n - i - 1));
        int code = ChooseCode(state, &target[i], ahead);
        AdpcmApply(state, code);
        out[kAdpcmStartRecordSize + i / 2] |= static_cast<uint8_t>(code << ((i & 1) * 4));
    }
    return out;
}

}  // namespace pakvox
