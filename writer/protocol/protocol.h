// The writer device's report protocol as the host tools speak it: identity, report layout and
// operation codes. The writer simulator keeps its own copy of these, written from the same
// tables, so that a wrong value on either side shows as a disagreement between the two; only the
// proof values, ours to choose, are one header that both include.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "writer/protocol/proof_values.h"

namespace qelo::writer {

inline constexpr uint16_t WriterVendorId = 0x04D8;
inline constexpr uint16_t WriterProductId = 0xFE08;

inline constexpr int ReportSize = 65;       // report id 0, then the payload
inline constexpr int PayloadSize = 64;      // [0] op, [1] count, [2..4] address, [5..] data
inline constexpr int ChunkSize = 48;        // data bytes of one block-stream report
inline constexpr int MaxInputReports = 64;  // replies the device may owe at one time

using Payload = std::array<uint8_t, PayloadSize>;
using Report = std::array<uint8_t, ReportSize>;

// Numbers of more than one byte travel little-endian.
inline constexpr uint16_t Le16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}
inline constexpr uint32_t Le24(const uint8_t* at) {
    return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16);
}
inline constexpr uint32_t Le32(const uint8_t* at) {
    return Le24(at) | static_cast<uint32_t>(at[3]) << 24;
}
inline void PutLe16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
inline void PutLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Payload offsets.
inline constexpr int PayloadOp = 0;
inline constexpr int PayloadCount = 1;
inline constexpr int PayloadAddress = 2;
inline constexpr int PayloadData = 5;

// Operation codes of the application firmware.
inline constexpr uint8_t OpStreamEnd = 0x00;
inline constexpr uint8_t OpGetResult = 0x01;
inline constexpr uint8_t OpSyncTest = 0x02;
inline constexpr uint8_t OpSetChip = 0x10;
inline constexpr uint8_t OpDetectChip = 0x11;
inline constexpr uint8_t OpAccessBegin = 0x12;
inline constexpr uint8_t OpAccessEnd = 0x13;
inline constexpr uint8_t OpSetAddress = 0x14;
inline constexpr uint8_t OpReadBlock = 0x15;
inline constexpr uint8_t OpWriteBlock = 0x16;
inline constexpr uint8_t OpWriteEnd = 0x17;
inline constexpr uint8_t OpSimDetect = 0x18;
inline constexpr uint8_t OpSimSetChip = 0x19;
inline constexpr uint8_t OpMeasureFreq = 0x1A;
inline constexpr uint8_t OpGetVersion = 0x80;
inline constexpr uint8_t OpLeaveBoot = 0xFA;
inline constexpr uint8_t OpEnterBoot = 0xFF;

// Operation codes served only by the boot loader (0x01 is OpGetResult under the application).
inline constexpr uint8_t OpBootWriteLast = 0x01;
inline constexpr uint8_t OpBootWrite = 0x82;
inline constexpr uint8_t OpBootErase = 0x83;

inline constexpr uint8_t BootModeFlag = 0x80;  // bit 7 of the version major: boot loader runs

// The synchronization report's text; [3] and [4] carry the trial digits.
inline constexpr char SyncPattern[] =
    "  [10] Synchronization Test [01234356789abcdef0123456789ABCDEF].";
static_assert(sizeof(SyncPattern) == 65, "64 characters and the terminating zero");
inline constexpr uint8_t SyncTextLength = 62;  // payload [2..63]

// The pipe probe's text; its digits from the third on fill payload [2..61].
inline constexpr char ProbeText[] =
    "123456789012345678901234567890123456789012345678901234567890123";
static_assert(sizeof(ProbeText) == 64, "63 digits and the terminating zero");
inline constexpr int ProbeSequenceByte = 62;

// Pipe probe number seq: an OpStreamEnd of count 1 carrying the probe text, seq at
// ProbeSequenceByte.
inline Payload ProbePayload(uint8_t seq) {
    Payload probe{};
    probe[PayloadOp] = OpStreamEnd;
    probe[PayloadCount] = 1;
    std::copy(ProbeText + 2, ProbeText + 62, probe.begin() + 2);
    probe[ProbeSequenceByte] = seq;
    return probe;
}

// The frequency result: four counts whose average c gives Numerator / c * 1000000 Hz.
inline constexpr double FreqNumerator = 3527.0;

// The boot loader's firmware window.
inline constexpr uint32_t BootWindowStart = 0x2000;
inline constexpr uint32_t BootWindowEnd = 0x8000;  // just past it
inline constexpr int BootRecordSize = 16;

}  // namespace qelo::writer
