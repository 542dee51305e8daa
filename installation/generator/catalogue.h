// What the sample installation offers: the device catalogue of "setup.ini" and the trigger
// modes with their per-mode settings. Every generated file is derived from these tables.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "soundproject/catalogue/device_catalogue.h"

namespace qelo::installation {

struct Device {
    std::string section;  // "Y1"
    std::string symbol;   // shown in the device lists
    std::string chipTag;  // begins the program templates' header text: "Qelo3k10"
    int size;             // ROM bytes
    int vout;             // PWM levels
    int cout;             // DAC output offered
    int pack;             // trigger-mode bits
    char digit() const { return section[1]; }
    bool series3k() const { return IsSeries3K(section); }
};

struct TriggerMode {
    int bit;
    std::string text;    // as the workbench lists it
    char code;           // TriggerModeCode
    std::string offset;  // [Global] Offset, hexadecimal without prefix
    int maxSec;
    std::array<std::string, 11> pins;  // row 1 of the I/O table
    std::string wiring;                // one sentence for the application note
};

const std::vector<Device>& Catalogue();
const std::vector<TriggerMode>& TriggerModes();

// The I/O table's title row, the same for every mode.
const std::array<std::string, 11>& PinTitles();

// MaxSec of a folder: the small chips of digit 1 have four keys.
int MaxSecOf(char digit, const TriggerMode& mode);
std::array<std::string, 11> PinsOf(char digit, const TriggerMode& mode);

}  // namespace qelo::installation
