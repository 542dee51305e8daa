// The input of the report-handling fuzz target: one byte that sets the device up, then what a
// host sends, packet by packet, each a length byte and that many bytes. The seed generator
// writes host sessions in this form.
#pragma once

#include <cstdint>
#include <string>

#include "writersim/device/chip_models.h"
#include "writersim/device/sim_options.h"

namespace qelo::writersim::fuzz {

// The setup byte: the low four bits choose the chip (1 to 12 a model of the table, else none).
inline constexpr uint8_t SessionOtp = 0x10;
inline constexpr uint8_t SessionReadProtect = 0x20;
inline constexpr uint8_t SessionBoot = 0x40;
inline constexpr uint8_t SessionFaults = 0x80;  // a fixed set of faults and a chosen oscillator

// A host packet advances the link's clock by this much.
inline constexpr int64_t SessionStepMs = 50;

inline uint8_t SessionChip(const char* model) {
    uint8_t index = 1;
    for (const ChipModel& m : ChipModels) {
        if (std::string(m.name) == model) return index;
        ++index;
    }
    return 0;
}

inline SimOptions SessionOptions(uint8_t setup) {
    SimOptions options;
    const unsigned chip = setup & 0x0Fu;
    if (chip >= 1 && chip <= std::size(ChipModels)) options.chip = ChipModels[chip - 1].name;
    options.otp = (setup & SessionOtp) != 0;
    options.readProtected = (setup & SessionReadProtect) != 0;
    options.startInBoot = (setup & SessionBoot) != 0;
    if (setup & SessionFaults) {
        options.faults = {{FaultKind::SyncTest, 2},
                          {FaultKind::SyncEcho, 4},
                          {FaultKind::MeasureFail, 60},
                          {FaultKind::StayAway, 2, 1000},
                          {FaultKind::Silent, 3},
                          {FaultKind::DelayReply, 5, 300},
                          {FaultKind::DropReply, 7},
                          {FaultKind::Disconnect, 200},
                          {FaultKind::BootEcho, 1},
                          {FaultKind::NoLag},
                          {FaultKind::StayAway, 4, StayAwayForGood}};
        options.oscillator = {{38, 300.0}, {60, 500.25}, {127, 900.0}};
    }
    return options;
}

}  // namespace qelo::writersim::fuzz
