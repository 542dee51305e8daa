// The chips the writer device can drive: the id the host selects a chip by, the code chip
// detection reports for it, and its last ROM address, written from the published chip tables.
// The device knows every model of both series; each writer tool keeps its own table of its
// series (writer/tool/chip_tables.cpp), and host_agreement_test holds the two to each other.
#pragma once

#include <strings.h>
#include <cstdint>
#include <cstring>

namespace qelo::writersim {

enum class ChipSeries { Series3K, Classic };

struct ChipModel {
    const char* name;  // as a chip-name argument spells it
    uint8_t chipId;
    uint8_t detectCode;
    int32_t lastAddress;
    ChipSeries series;
};

inline constexpr ChipModel ChipModels[] = {
    {"Qelo3k10", 0xF1, 0xF9, 0x7FFF, ChipSeries::Series3K},
    {"Qelo3k21", 0xF2, 0x09, 0xFFFF, ChipSeries::Series3K},
    {"Qelo3k42", 0xF3, 0x19, 0x1FFFF, ChipSeries::Series3K},
    {"Qelo3k85", 0xF4, 0x29, 0x3FFFF, ChipSeries::Series3K},
    {"Qelo3k170", 0xF5, 0x49, 0x7FFFF, ChipSeries::Series3K},
    {"Qelo3k341", 0xF6, 0x89, 0xFFFFF, ChipSeries::Series3K},
    {"Qelo10", 0x81, 0xFF, 0x7FFF, ChipSeries::Classic},
    {"Qelo21", 0x82, 0x00, 0xFFFF, ChipSeries::Classic},
    {"Qelo42", 0x83, 0x18, 0x1FFFF, ChipSeries::Classic},
    {"Qelo85", 0x84, 0x28, 0x3FFFF, ChipSeries::Classic},
    {"Qelo170", 0x85, 0x4A, 0x7FFFF, ChipSeries::Classic},
    {"Qelo341", 0x86, 0x8C, 0xFFFFF, ChipSeries::Classic},
};

inline const ChipModel* FindChipModelByName(const char* name) {
    for (const ChipModel& m : ChipModels)
        if (strcasecmp(m.name, name) == 0) return &m;
    return nullptr;
}

inline const ChipModel* FindChipModelById(uint8_t chipId) {
    for (const ChipModel& m : ChipModels)
        if (m.chipId == chipId) return &m;
    return nullptr;
}

}  // namespace qelo::writersim
