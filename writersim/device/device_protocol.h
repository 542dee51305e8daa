// The report protocol as the device side speaks it, written from the writer's published command
// tables and kept apart from the host's headers on purpose: a constant that one side gets wrong
// then shows as a disagreement between the two (host_agreement_test) instead of passing every
// test on both sides. Only the proof values, which are ours to choose, and the simulator
// socket's framing are shared with the host (writer/protocol/proof_values.h, sim_link.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelo::writersim {

// The identity under which the device enumerates, under its firmware and its boot loader alike.
inline constexpr uint16_t WriterVendorId = 0x04D8;
inline constexpr uint16_t WriterProductId = 0xFE08;

// Reports: id 0, then the payload [0] op, [1] count, [2..4] address, [5..] data.
inline constexpr int ReportSize = 65;
inline constexpr int PayloadSize = 64;
inline constexpr int PayloadOp = 0;
inline constexpr int PayloadCount = 1;
inline constexpr int PayloadAddress = 2;
inline constexpr int PayloadData = 5;
inline constexpr int ChunkSize = 48;        // data bytes of one block-stream report, at most
inline constexpr int MaxInputReports = 64;  // reports that may arrive before the host reads

using Payload = std::array<uint8_t, PayloadSize>;
using Report = std::array<uint8_t, ReportSize>;

// Numbers of more than one byte travel lowest byte first: the boot loader's 24-bit address, the
// 32-bit address jump, the 16-bit counts of a frequency result.
template <int Bytes>
constexpr uint32_t LittleEndian(const uint8_t* at) {
    uint32_t value = 0;
    for (int i = Bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}
template <int Bytes>
void PutLittleEndian(uint8_t* at, uint32_t value) {
    for (int i = 0; i < Bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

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
// Served by the boot loader only (0x01 is OpGetResult under the application firmware).
inline constexpr uint8_t OpBootWriteLast = 0x01;
inline constexpr uint8_t OpBootWrite = 0x82;
inline constexpr uint8_t OpBootErase = 0x83;

// Bit 7 of the version major: the boot loader answers.
inline constexpr uint8_t BootModeFlag = 0x80;

// The synchronization report carries this text in [2..63], its bracketed digits in [3] and [4].
inline constexpr char SyncPattern[] =
    "  [10] Synchronization Test [01234356789abcdef0123456789ABCDEF].";
inline constexpr uint8_t SyncTextLength = 62;

// A pipe probe: OpStreamEnd of count 1 with this text's digits from the third on in [2..61],
// its sequence number in [62].
inline constexpr char ProbeText[] =
    "123456789012345678901234567890123456789012345678901234567890123";
inline constexpr int ProbeSequenceByte = 62;

// The boot loader's firmware window, 0x2000..0x7FFF, written in records of 16 bytes.
inline constexpr uint32_t BootWindowStart = 0x2000;
inline constexpr uint32_t BootWindowEnd = 0x8000;  // just past it
inline constexpr int BootRecordSize = 16;
inline constexpr size_t FirmwareImageSize = 24576;

}  // namespace qelo::writersim
