/*
 * Turns the bytes of a compiled voice file into header fields, groups and items, and cuts out the
 * sound data of a single item. Header fields are read first and checked against each other,
 * because the walk over groups and items computes its positions from them. Addresses in the format
 * count from the file's base, so base is subtracted wherever one becomes an index into the bytes.
 * An inconsistency ends the read with an exception, so a caller never gets a half-checked result.
 */
#include "pakvox/testsupport/pvx_reader.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/encoders/ulaw_codec.h"
#include "pakvox/pvx/pvx_format.h"

namespace qelo::support {

// The reader reads the compiler's format, in the compiler's names.
using namespace pakvox;

namespace {

// Reads a little-endian number of up to four bytes, lowest byte first: 00 06 00 00 gives 0x600.
// The bounds check covers the whole field, so a cut-off table throws here.
uint32_t Get(const std::vector<uint8_t>& b, size_t at, int bytes) {
    if (at + bytes > b.size())
        throw std::runtime_error("read past the end at " + std::to_string(at));
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
}

// ADPCM packs two samples a byte and the 5-bit codes pack 8 samples into 5 bytes, each after a
// start record. For 400 samples that is 400 bytes of PCM, or 200 and 250 bytes plus the start
// record.
size_t DataSize(const PvxItem& item) {
    switch (item.coding) {
        case Coding::Pcm:
            return item.samples;
        case Coding::Adpcm:
            return item.samples / 2 + kAdpcmStartRecordSize;
        case Coding::Ulaw:
            return item.samples / 8 * 5 + kUlawStartRecordSize;
        default:
            return 0;
    }
}

}  // namespace

PvxFile ReadPvx(const std::vector<uint8_t>& b) {
    // The size test comes first: it keeps memcmp and the unchecked reads of the flags and mu bytes
    // inside the buffer.
    if (b.size() < kPvxHeaderSize || std::memcmp(b.data(), kPvxMagic, 4) != 0)
        throw std::runtime_error("no PVX1 header");
    PvxFile f;
    f.base = Get(b, pvxhdr::Base, 4);
    f.totalSize = Get(b, pvxhdr::TotalSize, 4);
    f.rck = Get(b, pvxhdr::Rck, 4);
    f.groupCount = static_cast<uint16_t>(Get(b, pvxhdr::GroupCount, 2));
    f.sbtMax = static_cast<uint16_t>(Get(b, pvxhdr::SbtMax, 2));
    f.groupTable = Get(b, pvxhdr::GroupTable, 4);
    f.itemTable = Get(b, pvxhdr::ItemTable, 4);
    f.itemCount = Get(b, pvxhdr::ItemCount, 4);
    f.soundData = Get(b, pvxhdr::SoundData, 4);
    f.soundDataSize = Get(b, pvxhdr::SoundDataSize, 4);
    f.flags = b[pvxhdr::Flags];
    f.mu = b[pvxhdr::UlawMu];
    if (Get(b, pvxhdr::Version, 2) != kPvxVersion ||
        Get(b, pvxhdr::HeaderSize, 2) != kPvxHeaderSize)
        throw std::runtime_error("unknown version or header size");
    if (f.totalSize != b.size()) throw std::runtime_error("total size differs from the file");
    // Each table must start where the one before it ends, and the sound data must reach the end of
    // the file, so gaps and overlaps are both refused.
    if (f.groupTable != f.base + kPvxHeaderSize ||
        f.itemTable != f.groupTable + kPvxGroupEntrySize * f.groupCount ||
        f.soundData != f.itemTable + kPvxItemSize * f.itemCount ||
        f.soundData + f.soundDataSize != f.base + f.totalSize)
        throw std::runtime_error("tables are not laid out back to back");

    uint32_t itemsSeen = 0;
    for (uint16_t g = 0; g < f.groupCount; ++g) {
        // The low 24 bits of an entry hold the address of the group's first item and the bits
        // above carry its settings. An address of 0 marks a group without items.
        uint32_t entry = Get(b, f.groupTable - f.base + 4 * g, 4);
        PvxGroup group;
        group.firstItem = entry & 0xFFFFFF;
        group.edge = entry & kGroupEdge;
        group.hold = entry & kGroupHold;
        group.retrigger = entry & kGroupRetrigger;
        if (group.firstItem != 0) {
            // itemsSeen runs on across groups, so a group's items must directly follow those of
            // the group before it. Two groups cannot share items.
            if (group.firstItem != f.itemTable + kPvxItemSize * itemsSeen)
                throw std::runtime_error("group " + std::to_string(g + 1) + " starts out of order");
            for (;;) {
                if (itemsSeen >= f.itemCount) throw std::runtime_error("items run past the table");
                size_t at = f.itemTable - f.base + kPvxItemSize * itemsSeen++;
                uint32_t word = Get(b, at, 3);
                PvxItem item;
                item.address = word & kItemAddressMask;
                item.coding = static_cast<Coding>((word >> kItemCodingShift) & 3);
                item.busy = word & kItemBusy;
                item.last = word & kItemLast;
                item.samples = Get(b, at + 3, 3);
                item.rate = static_cast<uint16_t>(Get(b, at + 6, 2));
                // A silence has no sound data, so its address is left unchecked.
                if (item.coding != Coding::Silence &&
                    (item.address < f.soundData ||
                     item.address + DataSize(item) > f.base + f.totalSize))
                    throw std::runtime_error("item data lie outside the sound data");
                group.items.push_back(item);
                // The flag on the last item is what ends a group. If it is missing, the check at
                // the top of the loop stops the walk at the end of the table.
                if (item.last) break;
            }
        }
        f.groups.push_back(group);
    }
    if (itemsSeen != f.itemCount) throw std::runtime_error("items that no group holds");
    return f;
}

// Expects pvx to come from ReadPvx on these same bytes. The range is not checked again here.
std::vector<uint8_t> ItemData(const PvxFile& pvx, const std::vector<uint8_t>& bytes,
                              const PvxItem& item) {
    if (item.coding == Coding::Silence) return {};
    auto begin = bytes.begin() + (item.address - pvx.base);
    return std::vector<uint8_t>(begin, begin + DataSize(item));
}

}  // namespace qelo::support
