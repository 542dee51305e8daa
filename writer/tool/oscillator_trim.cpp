/*
 * Trims a 3K chip's oscillator to the frequency its own record asks for, and lists the frequencies
 * its codes give. The adjustment reads the record from the chip, searches for the best code by
 * measuring, then programs that code and reads it back. Search and listing both measure through
 * measure_, where a result of 0 means no measurement.
 */
#include "writer/tool/oscillator_trim.h"

#include <cstdlib>

namespace qelo::writer {
namespace {

// Codes of the search: a higher code gives a lower frequency.
constexpr int SearchLowCode = 38;
constexpr int SearchHighCode = 127;
constexpr int ListFirstCode = 0x30;
constexpr int ListLastCode = 0x7F;

}  // namespace

// measure_ captures this, so a copied or moved object would still measure through the old one. The
// commands and streams are held for later use and must outlive the object.
OscillatorTrim::OscillatorTrim(WriterCommands& commands, BlockStreams& streams, std::FILE* out)
    : commands_(commands),
      streams_(streams),
      out_(out),
      measure_([this](uint8_t code) { return commands_.MeasureFrequency(code); }) {}

bool OscillatorTrim::Fail(int error, float& passRatio) {
    std::fprintf(out_, "\n[XX] Frequency adjust error %d!\n", error);
    passRatio = 0;
    return false;
}

// Needs a block longer than FreqRecordOnlyAbove, which ProgramChip checks; a very short one would
// give a negative address. For 44 bytes the record lies at 30 to 33, and the ResCode is its last
// byte.
bool OscillatorTrim::FrequencyAdjust(uint16_t infoLength, float& passRatio) {
    uint8_t record[4] = {};
    int first = infoLength - FreqRecordFromEnd;
    int last = first + 3;
    commands_.ResetAddress();
    commands_.SetAddress(first);
    if (!streams_.ReadToMemory(record, first, last)) return Fail(0, passRatio);
    // A chip without the marker asks for no trim, which is a success and leaves passRatio alone.
    if (record[0] != FreqRecordMarker) return true;
    if (record[1] != static_cast<uint8_t>(~record[2])) return Fail(1, passRatio);
    const uint8_t code = SearchResCode(record[1]);
    if (code == NoResCode) return Fail(2, passRatio);
    // The byte takes a value once, so a chip already trimmed passes only if the search finds the
    // same code again.
    if (record[3] != NoResCode && record[3] != code) return Fail(3, passRatio);

    // Only these two steps touch the one-time trim byte.
    int resCode = infoLength - ResCodeFromEnd;
    commands_.ResetAddress();
    commands_.SetAddress(resCode);
    if (!streams_.ProgramFromMemory(&code, resCode, resCode)) return Fail(4, passRatio);
    uint8_t readBack = 0;
    commands_.ResetAddress();
    commands_.SetAddress(resCode);
    if (!streams_.ReadToMemory(&readBack, resCode, resCode)) return Fail(5, passRatio);
    if (readBack != code) return Fail(6, passRatio);
    return true;
}

uint8_t OscillatorTrim::SearchResCode(uint8_t f) {
    std::fprintf(out_, "\n     Execute Frequecy Adjust to %f MHz.\n", f * 0.1);
    if (f > FreqMaxTenthsMHz || f < FreqMinTenthsMHz) {
        std::fprintf(out_, "     Un-supported frequency");
        return NoResCode;
    }
    // From tenths of a MHz to Hz: 120 becomes 12000000.
    const int target = f * 100000;
    int low = SearchLowCode;
    int high = SearchHighCode;
    int mid;
    for (;;) {
        // The first midpoint of 38 and 127 is 82; too high a frequency moves on to 104, too low a
        // one to 60. Rounding down lets mid reach low but not 127, which only the neighbour check
        // below can try. A failed measurement counts as too low.
        mid = (low + high) / 2;
        const int measured = measure_(static_cast<uint8_t>(mid));
        if (measured > target) {
            if (mid == low) break;
            low = mid;
        } else if (measured < target) {
            if (mid == high) break;
            high = mid;
        } else {
            break;
        }
    }
    int measured[3];
    for (int i = 0; i < 3; ++i)
        measured[i] = measure_(static_cast<uint8_t>(mid - 1 + i));
    const auto distance = [&](int i) { return std::abs(static_cast<long>(measured[i]) - target); };
    // On equal distances the lower neighbour wins, then the upper; the middle code stays only when
    // it is strictly the closest.
    int chosen = 1;
    if (distance(0) <= distance(1) && distance(0) <= distance(2))
        chosen = 0;
    else if (distance(2) <= distance(1))
        chosen = 2;
    // A code chosen on no measurement at all would be a guess burnt into a one-time byte.
    if (measured[chosen] == 0) return NoResCode;
    const uint8_t code = static_cast<uint8_t>(mid - 1 + chosen);
    std::fprintf(out_, "     Desires res code is %02x, measured %d Hz (%f%c).\n", code,
                 measured[chosen], (measured[chosen] - target) / static_cast<double>(target) * 100.0,
                 '%');
    return code;
}

bool OscillatorTrim::FrequencyListing(float& passRatio) {
    passRatio = 100;
    int previous = 0;
    for (int code = ListFirstCode; code <= ListLastCode; ++code) {
        const int measured = measure_(static_cast<uint8_t>(code));
        if (measured == 0) {
            passRatio = 0;
            return false;
        }
        float step = 0;
        // The step is how far the previous code's frequency lies above this one, in percent: 12.1
        // MHz followed by 12.0 MHz gives about 0.83. The first code has no predecessor and shows
        // 0.
        if (previous != 0)
            step = static_cast<float>(previous - measured) / static_cast<float>(measured) * 100;
        previous = measured;
        // Counts in halves: code 0x30 is 48, so r is 50 and prints as 25.0R, and 0x31 prints as
        // 25.5R.
        const int r = (code & 0x7F) + 2;
        std::fprintf(out_, "     code[%2x=%3d.%cR]: Freq=%2d.%06d MHz %f%c step-up\n", code, r / 2,
                     r % 2 ? '5' : '0', measured / 1000000, measured % 1000000,
                     static_cast<double>(step), '%');
    }
    return true;
}

}  // namespace qelo::writer
