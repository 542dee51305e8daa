// Reads ".pvx" bytes back into records, checking that every table and address is consistent.
#pragma once

#include <cstdint>
#include <vector>

#include "pakvox/script/voice_script.h"

namespace qelo::support {

struct PvxItem {
    uint32_t address = 0;
    pakvox::Coding coding = pakvox::Coding::Silence;
    bool busy = false;
    bool last = false;
    uint32_t samples = 0;
    uint16_t rate = 0;
};

struct PvxGroup {
    uint32_t firstItem = 0;
    bool edge = false, hold = false, retrigger = false;
    std::vector<PvxItem> items;
};

struct PvxFile {
    uint32_t base = 0, totalSize = 0, rck = 0;
    uint16_t groupCount = 0, sbtMax = 0;
    uint32_t groupTable = 0, itemTable = 0, itemCount = 0, soundData = 0, soundDataSize = 0;
    uint8_t flags = 0, mu = 0;
    std::vector<PvxGroup> groups;
};

// Throws std::runtime_error naming the first inconsistency.
PvxFile ReadPvx(const std::vector<uint8_t>& bytes);

// The bytes of an item's sound data (start record included); empty for a silence.
std::vector<uint8_t> ItemData(const PvxFile& pvx, const std::vector<uint8_t>& bytes,
                              const PvxItem& item);

}  // namespace qelo::support
