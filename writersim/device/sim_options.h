// What the writer simulator is told at start: the chip in its socket, the firmware, the link
// speed and the faults to inject. Faults are keyed to counts the simulator keeps itself, so a
// run with the same options fails the same way every time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelo::writersim {

enum class FaultKind {
    DropReply,    // n: no reply to report n (1-based over every report since start)
    SyncEcho,     // n: wrong echo in synchronization trial n (1..5)
    MaxBuffers,   // n: the device's driver refuses input-buffer counts above n
    NoLag,        // pipe probes answered with their own data instead of the one before
    DelayReply,   // n, delayMs: the reply to report n comes delayMs late
    Disconnect,   // n: the device is unplugged at the n-th block-stream report (1-based)
    BootEcho,     // n: wrong echo in the answer to boot record n (0-based, counted from an erase)
    StayAway,     // n, delayMs: at its n-th restart the device stays away delayMs (StayAwayForGood)
    Silent,       // n: answers no report after its n-th restart (0: never answers at all)
    SyncTest,     // n: a wrong echo in the n-th synchronization test (1-based, per test)
    MeasureFail,  // n: the frequency measurement at oscillator code n fails
};

struct Fault {
    FaultKind kind;
    int n = 0;
    int delayMs = 0;
};

// Past every wait of the protocol, the 20 s limit of a read in SyncMode included.
inline constexpr int DefaultReplyDelayMs = 25000;
// A stay-away fault without a time: the device never comes back.
inline constexpr int StayAwayForGood = -1;

// A point of the oscillator curve: the period count the device measures at a code.
struct OscillatorPoint {
    int code;
    double count;
};

struct SimOptions {
    std::string socketPath;
    std::string chip;      // model name; empty: nothing in the socket
    std::string chipFile;  // starting content; empty: blank (0xFF)
    std::string saveFile;  // the chip's content is saved here when the simulator ends
    bool otp = false;      // a programmed bit cannot return to 1
    bool readProtected = false;
    uint8_t firmwareMajor = 1;
    uint8_t firmwareMinor = 8;
    bool startInBoot = false;
    bool paced = false;  // one report per millisecond each way
    bool verbose = false;
    std::vector<Fault> faults;
    // The oscillator of a 3K chip: counts at chosen codes, straight lines between them and level
    // beyond them; empty for the built-in curve.
    std::vector<OscillatorPoint> oscillator;
};

// Parses the program's command line; on failure error names what is wrong. help is set for
// --help.
bool ParseSimOptions(int argc, char** argv, SimOptions& options, bool& help, std::string& error);
bool ParseFault(const std::string& text, Fault& fault, std::string& error);
// CODE=COUNT[,CODE=COUNT...], codes 0 to 255 (decimal or 0x hexadecimal), counts 4 to 65535.
bool ParseOscillatorCurve(const std::string& text, std::vector<OscillatorPoint>& curve,
                          std::string& error);
const char* SimUsage();

}  // namespace qelo::writersim
