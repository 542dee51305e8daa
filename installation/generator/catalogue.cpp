/*
 * Holds the fixed tables that the installation's files are generated from: the devices, the
 * trigger modes and the titles of the I/O table. A device and a mode belong together when the
 * device's pack has the mode's bit set, and the generator's main loop makes files for just those
 * pairs. MaxSecOf and PinsOf adjust a mode's general values to a device digit, so callers should
 * ask them rather than read maxSec or pins directly.
 */
#include "installation/generator/catalogue.h"

namespace qelo::installation {

// Every output stage (PWM levels 1 to 6, the DAC) and every trigger mode is offered by some
// device; Z5 is a 512 KiB chip without a model name in the workbench.
const std::vector<Device>& Catalogue() {
    // The last column is the mask of trigger modes, bit 0 lowest: 0x11 for Z5 sets bits 0 and 4,
    // which are Key Single and Address Trigger. Row order matters among devices that share a
    // digit, since it is the order in which their files are made and listed.
    static const std::vector<Device> devices = {
        {"Y1", "Qelo3K10", "Qelo3k10", 32768, 3, 1, 0x03},
        {"Y2", "Qelo3K21", "Qelo3k21", 65536, 3, 1, 0x0F},
        {"Y3", "Qelo3K42", "Qelo3k42", 131072, 3, 1, 0x3F},
        {"Z1", "Qelo10", "Qelo10", 32768, 2, 0, 0x03},
        {"Z2", "Qelo21", "Qelo21", 65536, 2, 0, 0x07},
        {"Z3", "Qelo42", "Qelo42", 131072, 0, 1, 0x1F},
        {"Z4", "Qelo85", "Qelo85", 262144, 3, 1, 0x3F},
        {"Z5", "Qelo170", "Qelo170", 524288, 1, 1, 0x11},
        {"Z6", "Qelo341", "Qelo341", 1048576, 6, 1, 0x3F},
    };
    return devices;
}

const std::array<std::string, 11>& PinTitles() {
    // These titles share their index with the pins of each mode, so both must keep the same column
    // order.
    static const std::array<std::string, 11> titles = {"Pin", "PA0", "PA1", "PA2",  "PA3", "PA4",
                                                       "PA5", "PB0", "PB1", "VOUT", "COUT"};
    return titles;
}

const std::vector<TriggerMode>& TriggerModes() {
    // The first value is the bit in a device's pack, not the code: Address Trigger has bit 4 but
    // code '8'. The offset is text read as hexadecimal, so "600" makes a program template of 1536
    // ROM bytes.
    static const std::vector<TriggerMode> modes = {
        {0,
         "Key Single",
         '1',
         "600",
         8,
         {"Function", "Key1", "Key2", "Key3", "Key4", "Key5", "Key6", "Key7", "Key8", "Speaker",
          "DAC"},
         "Each key input starts its own voice group; wire a push button from each key pin to "
         "VSS."},
        {1,
         "Key Sequential",
         '2',
         "600",
         8,
         {"Function", "Next", "Stop", "N.C.", "N.C.", "N.C.", "N.C.", "N.C.", "Busy", "Speaker",
          "DAC"},
         "The Next key plays the voice groups one after the other, Stop ends the sound; PB1 "
         "drives a busy LED (high while playing)."},
        {2,
         "CPU Serial Pluse Count",
         '3',
         "800",
         32,
         {"Function", "Pulse", "Reset", "N.C.", "N.C.", "N.C.", "N.C.", "N.C.", "Busy", "Speaker",
          "DAC"},
         "The host CPU sends as many pulses on Pulse as the number of the voice group, after a "
         "Reset pulse; Busy goes back to the host."},
        {3,
         "CPU Serial Pluse Width",
         '4',
         "800",
         32,
         {"Function", "Data", "N.C.", "N.C.", "N.C.", "N.C.", "N.C.", "N.C.", "Busy", "Speaker",
          "DAC"},
         "The host CPU sends the voice group number as long and short pulses on Data; Busy goes "
         "back to the host."},
        {4,
         "Address Trigger",
         '8',
         "A00",
         64,
         {"Function", "A0", "A1", "A2", "A3", "A4", "A5", "Trig", "Busy", "Speaker", "DAC"},
         "The host sets the group number on A0 to A5 and pulses Trig low; Busy goes back to the "
         "host."},
        {5,
         "CPU Serial Command",
         '5',
         "1000",
         128,
         {"Function", "SCK", "SDI", "CS", "N.C.", "N.C.", "N.C.", "N.C.", "Busy", "Speaker", "DAC"},
         "The host CPU sends 8-bit commands over SCK, SDI and CS (SPI mode 0); Busy goes back "
         "to the host."},
    };
    return modes;
}

int MaxSecOf(char digit, const TriggerMode& mode) {
    // Both comparisons are with characters, not numbers. Y1 and Z1 get 4 groups in Key Single, but
    // keep the 8 of Key Sequential.
    return digit == '1' && mode.code == '1' ? 4 : mode.maxSec;
}

std::array<std::string, 11> PinsOf(char digit, const TriggerMode& mode) {
    std::array<std::string, 11> pins = mode.pins;
    // The condition must match the one in MaxSecOf: clearing columns 5 to 8 (PA4 to PB1) leaves
    // Key1 to Key4 for the 4 groups. Only the copy changes, not the shared table.
    if (digit == '1' && mode.code == '1')
        for (int i = 5; i <= 8; ++i) pins[i] = "N.C.";
    return pins;
}

}  // namespace qelo::installation
