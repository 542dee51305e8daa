// The proof values by which host and writer recognise each other. Their values are ours to
// choose, the same on both sides, so the host tools and the writer simulator share this header.
#pragma once

#include <array>
#include <cstdint>

namespace qelo::writer {

// The device answers every report with the data of the report before it, so the answer that
// comes back for a synchronization trial was computed from the trial before, whose digits were
// each one lower.
inline constexpr uint8_t SyncAnswer(uint8_t received) {
    return static_cast<uint8_t>((received ^ 0x3C) + 0x11);
}
inline constexpr uint8_t SyncEchoRule(uint8_t sent) {
    return SyncAnswer(static_cast<uint8_t>(sent - 1));
}
inline constexpr std::array<uint8_t, 4> VersionRequestPayload = {0x51, 0xE7, 0x0C, 0xA5};
inline constexpr std::array<uint8_t, 2> DetectTag = {0xD3, 0x7C};
inline constexpr std::array<uint8_t, 3> FreqReplyTag = {0xF5, 0x0E, 0x9B};
inline constexpr uint16_t FreqReplyWord = 0x6A95;  // at reply [17..18], little-endian

}  // namespace qelo::writer
