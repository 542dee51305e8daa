/*
 * Builds the voice data in two passes: the first fixes the ROM address of each table and sound,
 * the second fills a buffer of exactly that size. The order is header, group table, item table,
 * sound data. Group entries point at runs of items and items point at sounds, so a sound used by
 * several items is stored once. Addresses stay ROM addresses throughout; subtracting the base
 * turns one into an index into the buffer.
 */
#include "pakvox/pvx/pvx_builder.h"

#include <cstring>
#include <string>

#include "pakvox/pvx/pvx_format.h"

namespace pakvox {
namespace {

// Stores the low bytes of value, lowest first: 0x1234 in 2 bytes becomes 34 12. Higher bytes are
// dropped and out is not grown, so the caller sizes it beforehand.
void Put(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

std::vector<uint8_t> BuildPvx(const VoiceScript& script, const std::vector<EncodedSound>& sounds) {
    // The offset must be set by now, as it is read without a check.
    const uint64_t base = *script.offset;
    size_t itemCount = 0;
    for (const GroupDef& g : script.groups) itemCount += g.items.size();
    // With base 0x1000, 2 groups and 3 items, the group table is at 0x1030, the item table at
    // 0x1038 and the sound data at 0x1050.
    const uint64_t groupTable = base + kPvxHeaderSize;
    const uint64_t itemTable = groupTable + kPvxGroupEntrySize * script.groups.size();
    const uint64_t soundData = itemTable + kPvxItemSize * itemCount;

    // Each sound's data once, in script order; silences take no bytes.
    std::vector<uint64_t> address(sounds.size(), 0);
    uint64_t end = soundData;
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (sounds[i].coding == Coding::Silence) continue;
        address[i] = end;
        end += sounds[i].data.size();
    }
    // An end of exactly 0x100000 passes, because the last byte then lies at 0xFFFFF. Checking
    // before the buffer is made also means that the address casts and the 20-bit mask below lose
    // nothing.
    if (end > kPvxAddressLimit)
        throw ScriptError(0, "the voice data would end at ROM address " + Hex(end) +
                                 ", beyond the 1 MiB (0x100000) that pakvox can address");

    std::vector<uint8_t> out(end - base, 0);
    std::memcpy(out.data(), kPvxMagic, 4);
    Put(out, pvxhdr::Version, kPvxVersion, 2);
    Put(out, pvxhdr::HeaderSize, kPvxHeaderSize, 2);
    Put(out, pvxhdr::Base, base, 4);
    Put(out, pvxhdr::TotalSize, out.size(), 4);
    Put(out, pvxhdr::Rck, script.rck, 4);
    Put(out, pvxhdr::GroupCount, script.groups.size(), 2);
    Put(out, pvxhdr::SbtMax, script.sbtMax.value_or(static_cast<int>(script.groups.size())), 2);
    Put(out, pvxhdr::GroupTable, groupTable, 4);
    Put(out, pvxhdr::ItemTable, itemTable, 4);
    Put(out, pvxhdr::ItemCount, itemCount, 4);
    Put(out, pvxhdr::SoundData, soundData, 4);
    Put(out, pvxhdr::SoundDataSize, end - soundData, 4);
    out[pvxhdr::Flags] = script.rampEn ? 1 : 0;
    out[pvxhdr::UlawMu] = static_cast<uint8_t>(script.encoder.mu);
    auto fs = script.constants.find("FS");
    int64_t clock = fs == script.constants.end() ? 0 : fs->second;
    // A clock that does not fit 16 bits is stored as 0, the same as an absent one.
    Put(out, pvxhdr::SampleClock, clock >= 0 && clock <= 0xFFFF ? clock : 0, 2);

    size_t item = 0;
    for (size_t g = 0; g < script.groups.size(); ++g) {
        const GroupDef& group = script.groups[g];
        // An empty group gets address 0 but keeps its flags. The item counter runs on across
        // groups, so each group's items lie side by side.
        uint32_t entry =
            group.items.empty() ? 0 : static_cast<uint32_t>(itemTable + kPvxItemSize * item);
        if (group.edge) entry |= kGroupEdge;
        if (group.hold) entry |= kGroupHold;
        if (group.retrigger) entry |= kGroupRetrigger;
        Put(out, groupTable - base + kPvxGroupEntrySize * g, entry, kPvxGroupEntrySize);
        for (size_t k = 0; k < group.items.size(); ++k, ++item) {
            const GroupItemRef& ref = group.items[k];
            const size_t s = ref.sound;
            uint32_t word = static_cast<uint32_t>(address[s]) & kItemAddressMask;
            word |= static_cast<uint32_t>(sounds[s].coding) << kItemCodingShift;
            if (ref.busy) word |= kItemBusy;
            if (k + 1 == group.items.size()) word |= kItemLast;
            size_t at = itemTable - base + kPvxItemSize * item;
            // The flags end at bit 23, so 3 bytes hold the whole word: address 0x1050 with busy
            // and last set gives 0xC01050 before the coding bits are added.
            Put(out, at, word, 3);
            Put(out, at + 3, sounds[s].sampleCount, 3);
            Put(out, at + 6, static_cast<uint64_t>(ref.rate), 2);
        }
    }
    // Silences must come with empty data: their address is 0, which does not lead to a place of
    // their own in the buffer.
    for (size_t i = 0; i < sounds.size(); ++i)
        if (!sounds[i].data.empty())
            std::memcpy(&out[address[i] - base], sounds[i].data.data(), sounds[i].data.size());
    return out;
}

}  // namespace pakvox
