// Where the 3K series keeps its frequency record, counted back from the end (InfoLength) of the
// System Information block. The image check, the trim and the driver read the same bytes.
#pragma once

#include <cstdint>

namespace qelo::writer {

// The record: marker, target frequency, its complement, ResCode.
inline constexpr int FreqRecordFromEnd = 14;
inline constexpr int ResCodeFromEnd = 11;
inline constexpr uint8_t FreqRecordMarker = 0xF0;
// A block of 16 bytes or fewer has no frequency record.
inline constexpr uint16_t FreqRecordOnlyAbove = 16;

}  // namespace qelo::writer
