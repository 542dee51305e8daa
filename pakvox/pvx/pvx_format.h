// The ".pvx" voice data file (see pakvox/PVX_FORMAT.md). It is appended to the program template
// at ROM address $Offset, so every address it holds is a ROM address. All values little-endian.
#pragma once

#include <cstdint>

namespace pakvox {

inline constexpr char kPvxMagic[4] = {'P', 'V', 'X', '1'};
inline constexpr uint16_t kPvxVersion = 1;
inline constexpr int kPvxHeaderSize = 48;
inline constexpr int kPvxGroupEntrySize = 4;
inline constexpr int kPvxItemSize = 8;

// Item records address the data in 20 bits, the 1 MiB of the largest chip.
inline constexpr uint32_t kPvxAddressLimit = 0x100000;

// Header field offsets; the header begins with kPvxMagic.
namespace pvxhdr {
inline constexpr int Version = 4;         // u16
inline constexpr int HeaderSize = 6;      // u16, 48
inline constexpr int Base = 8;            // u32, $Offset: ROM address of this header
inline constexpr int TotalSize = 12;      // u32, bytes of the whole file
inline constexpr int Rck = 16;            // u32, $Rck in Hz
inline constexpr int GroupCount = 20;     // u16
inline constexpr int SbtMax = 22;         // u16
inline constexpr int GroupTable = 24;     // u32, ROM address
inline constexpr int ItemTable = 28;      // u32, ROM address
inline constexpr int ItemCount = 32;      // u32
inline constexpr int SoundData = 36;      // u32, ROM address
inline constexpr int SoundDataSize = 40;  // u32
inline constexpr int Flags = 44;          // u8, bit 0: $RampEn
inline constexpr int UlawMu = 45;         // u8, the $Encoder companding parameter
inline constexpr int SampleClock = 46;    // u16, FS of .Define (0 when absent)
}  // namespace pvxhdr

// Group entry (u32): bits 0-23 ROM address of the first item, 24 Edge, 25 Hold, 26 ReTrg.
inline constexpr uint32_t kGroupEdge = 1u << 24;
inline constexpr uint32_t kGroupHold = 1u << 25;
inline constexpr uint32_t kGroupRetrigger = 1u << 26;

// Item: u24 address and flags, u24 sample count, u16 rate in Hz.
// Address word: bits 0-19 ROM address of the data (0 for a silence), 20-21 coding, 22 busy
// output enabled, 23 last item of its group.
inline constexpr uint32_t kItemAddressMask = 0xFFFFF;
inline constexpr int kItemCodingShift = 20;
inline constexpr uint32_t kItemBusy = 1u << 22;
inline constexpr uint32_t kItemLast = 1u << 23;

}  // namespace pakvox
