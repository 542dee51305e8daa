/*
 * Turns the simulator's command line into a SimOptions, or into one message that says what is
 * wrong, and holds the help text. ParseSimOptions walks the arguments once from left to right and
 * hands the values of --fault and --osc to ParseFault and ParseOscillatorCurve, which read their
 * whole numbers through two strict helpers that refuse signs, blanks and trailing characters.
 * Rules that join two options wait until the walk is over, so --chip-file may stand before --chip.
 * A failed parse can leave its results half filled, so they count only when true came back. Paths
 * are kept as text; nothing is opened here.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "writersim/device/chip_models.h"
#include "writersim/device/sim_options.h"

namespace qelo::writersim {
namespace {

// Takes plain decimal digits only. Nine digits at most keep the number at 999999999 or less, which
// fits an int, so atoi cannot overflow. A number below minimum is still stored in value before
// false is returned.
bool ParseCount(const std::string& text, int minimum, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::atoi(text.c_str());
    return value >= minimum;
}

// An oscillator code: 0 to 255, decimal or 0x hexadecimal.
bool ParseCode(const std::string& text, int& value) {
    // More than two characters are needed for the hexadecimal form, so a bare "0x" goes the
    // decimal way and fails on its x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Three digits are enough for 255 and keep the conversion small: 0x1FF becomes 511 and fails
    // the range test at the end, while 0x0025 is already refused for its length.
    if (digits.empty() || digits.size() > 3) return false;
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                  : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    // The explicit base keeps a leading zero decimal: "010" is 10, not octal 8.
    value = static_cast<int>(std::strtol(digits.c_str(), nullptr, hex ? 16 : 10));
    return value <= 255;
}

}  // namespace

// Limits and defaults are spelled out in the text, not taken from the constants. A change to
// DefaultReplyDelayMs, to the defaults in SimOptions or to the fault table in ParseFault has to be
// repeated here by hand.
const char* SimUsage() {
    return "Usage: qelwritersim --socket PATH [options]\n"
           "Simulates the USB writer (vendor 04D8, product FE08) on a Unix socket. Host tools\n"
           "reach it with the environment variable QELO_HID_SIM=PATH.\n"
           "\n"
           "  --socket PATH         the socket to listen on (required); a stale socket is\n"
           "                        replaced, one that a running simulator serves is not\n"
           "  --chip MODEL|none     the chip in the socket, e.g. Qelo3k10 or Qelo341 (default "
           "none)\n"
           "  --chip-file FILE      the chip's starting content (default: blank, all 0xFF)\n"
           "  --save FILE           save the chip's content to FILE when the simulator ends\n"
           "  --otp                 program like one-time-programmable ROM (bits only clear)\n"
           "  --read-protect        the chip refuses reads of its read-protect probe bytes\n"
           "                        (System Information length L - 8 and L - 7)\n"
           "  --firmware MAJ.MIN    the firmware version it starts with (default 1.8)\n"
           "  --boot                start in the boot loader\n"
           "  --osc CODE=COUNT,...  the 3K oscillator: the period count measured at each given\n"
           "                        code (4 to 65535; frequency = 3527000000 / count Hz),\n"
           "                        straight lines between codes, level beyond them\n"
           "  --paced               one report per millisecond each way, like a full-speed\n"
           "                        USB HID device (default: unpaced)\n"
           "  --fault FAULT         inject a fault (repeatable):\n"
           "      drop-reply=N          no reply to report N (counted from 1 since start)\n"
           "      sync-echo=N           wrong echo in trial N (1 to 5) of every synchronization\n"
           "                            test\n"
           "      sync-test=N           wrong echo in the N-th synchronization test (from 1)\n"
           "      max-buffers=K         refuse input-buffer counts above K\n"
           "      no-lag                answer pipe probes without the one-report lag\n"
           "      delay-reply=N[:MS]    the reply to report N comes MS ms late (default 25000)\n"
           "      disconnect=N          unplug at the N-th block-stream report (from 1)\n"
           "      stay-away=N[:MS]      at its N-th restart (from 1) the device stays away MS ms\n"
           "                            instead of 500 (default: it never comes back)\n"
           "      silent[=N]            found but never answers (after its N-th restart)\n"
           "      measure-fail=CODE     the frequency measurement at CODE fails\n"
           "      boot-echo=N           wrong echo in the answer to boot record N (0 = the\n"
           "                            first record after an erase)\n"
           "  --verbose             log every report, and every host mistake, on standard error\n"
           "  --help                show this text\n"
           "\n"
           "It ends on SIGINT or SIGTERM, saving the chip first when --save is given.\n";
}

// Splits NAME[=VALUE] at the first '=' and lets the table row of that name decide how the value is
// read. For example, "stay-away=2:1500" gives n 2 and delayMs 1500, while "stay-away=2" gives
// delayMs StayAwayForGood.
bool ParseFault(const std::string& text, Fault& fault, std::string& error) {
    const size_t eq = text.find('=');
    const std::string name = text.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    std::string value = hasValue ? text.substr(eq + 1) : "";
    enum Value { NoValue, Count, OptionalCount, CountAndTime, Code };
    struct Kind {
        const char* name;
        FaultKind kind;
        Value form;
        int minimum;
        int maximum;
        int defaultMs;  // CountAndTime: the time when none is given
    };
    // A maximum of 999999999 means no upper limit, being the largest number ParseCount can
    // deliver; the error message below relies on it to say "on" instead of a range.
    static const Kind kinds[] = {
        {"drop-reply", FaultKind::DropReply, Count, 1, 999999999, 0},
        {"sync-echo", FaultKind::SyncEcho, Count, 1, 5, 0},
        {"max-buffers", FaultKind::MaxBuffers, Count, 0, 999999999, 0},
        {"no-lag", FaultKind::NoLag, NoValue, 0, 0, 0},
        {"delay-reply", FaultKind::DelayReply, CountAndTime, 1, 999999999, DefaultReplyDelayMs},
        {"disconnect", FaultKind::Disconnect, Count, 1, 999999999, 0},
        {"boot-echo", FaultKind::BootEcho, Count, 0, 999999999, 0},
        {"stay-away", FaultKind::StayAway, CountAndTime, 1, 999999999, StayAwayForGood},
        {"silent", FaultKind::Silent, OptionalCount, 0, 999999999, 0},
        {"sync-test", FaultKind::SyncTest, Count, 1, 999999999, 0},
        {"measure-fail", FaultKind::MeasureFail, Code, 0, 255, 0},
    };
    for (const Kind& k : kinds) {
        if (name != k.name) continue;
        // Resets n and delayMs to 0, so nothing from an earlier use of the caller's object
        // survives.
        fault = Fault{k.kind};
        // A bare "silent" leaves n at 0, which matches before the first restart. With an '=' only
        // a NoValue fault gets into this branch; "silent=" goes on and fails on its empty count.
        if (k.form == NoValue || (k.form == OptionalCount && !hasValue)) {
            if (!hasValue) return true;
            error = "fault " + name + " takes no value";
            return false;
        }
        if (k.form == CountAndTime) {
            fault.delayMs = k.defaultMs;
            const size_t colon = value.find(':');
            if (colon != std::string::npos) {
                // The minimum of 0 and the ban on signs mean StayAwayForGood (-1) can come only
                // from the table, not from a typed time.
                if (!ParseCount(value.substr(colon + 1), 0, fault.delayMs)) {
                    error = "fault " + text + ": the time must be milliseconds";
                    return false;
                }
                // Only the count may remain, since ParseCount would refuse the colon.
                value.resize(colon);
            }
        }
        // A code may be hexadecimal, so measure-fail=0x25 means code 37; the other numbers are
        // decimal only.
        const bool parsed =
            k.form == Code ? ParseCode(value, fault.n) : ParseCount(value, k.minimum, fault.n);
        if (!parsed || fault.n < k.minimum || fault.n > k.maximum) {
            error = "fault " + text + ": expected " + name + "=N with N from " +
                    std::to_string(k.minimum) +
                    (k.maximum < 999999999 ? " to " + std::to_string(k.maximum) : " on");
            return false;
        }
        return true;
    }
    error = "unknown fault \"" + text + "\"";
    return false;
}

bool ParseOscillatorCurve(const std::string& text, std::vector<OscillatorPoint>& curve,
                          std::string& error) {
    // A repeated --osc therefore replaces the earlier curve instead of adding to it.
    curve.clear();
    size_t at = 0;
    // Running while at equals the size gives an empty text or a trailing comma one last, empty
    // item, which is refused below. After a proper last item, at is one past the size and the loop
    // ends.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(at, comma - at);
        const size_t eq = item.find('=');
        OscillatorPoint point{};
        char* end = nullptr;
        const std::string count = eq == std::string::npos ? "" : item.substr(eq + 1);
        // The count must open with a digit because strtod itself would accept leading blanks, a
        // sign, "inf" or "nan". Fractions such as 235.5 are allowed.
        if (eq == std::string::npos || !ParseCode(item.substr(0, eq), point.code) ||
            count.empty() || count.size() > 12 || !(count[0] >= '0' && count[0] <= '9')) {
            error = "--osc " + text + ": expected CODE=COUNT[,CODE=COUNT...]";
            return false;
        }
        point.count = std::strtod(count.c_str(), &end);
        if (*end != '\0' || !(point.count >= 4.0 && point.count <= 65535.0)) {
            error = "--osc " + text + ": a count must be a number from 4 to 65535";
            return false;
        }
        // Parsed codes are compared, not their spelling, so 37 and 0x25 clash. One code with two
        // counts would leave the curve ambiguous.
        for (const OscillatorPoint& p : curve)
            if (p.code == point.code) {
                error = "--osc " + text + ": code " + std::to_string(p.code) + " given twice";
                return false;
            }
        curve.push_back(point);
        at = comma + 1;
    }
    // OscillatorCount takes the first and last points as the ends of the curve and searches upward
    // for the one at or above a code, so it needs ascending codes. The user may give them in any
    // order.
    std::sort(curve.begin(), curve.end(),
              [](const OscillatorPoint& a, const OscillatorPoint& b) { return a.code < b.code; });
    return true;
}

bool ParseSimOptions(int argc, char** argv, SimOptions& options, bool& help, std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i past the value so that the loop does not read it as an option. Whatever follows
        // is taken, even with leading dashes: "--save --otp" saves to a file named "--otp".
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            // Returns before the closing checks, so --help works without --socket. Arguments after
            // it are not looked at, but a mistake before it is still reported.
            help = true;
            return true;
        } else if (arg == "--socket") {
            if (!value(options.socketPath)) return false;
        } else if (arg == "--chip") {
            if (!value(v)) return false;
            // Clears a model from an earlier --chip. This word must be lower case, whereas model
            // names match in either case.
            if (v == "none") {
                options.chip.clear();
            } else if (!FindChipModelByName(v.c_str())) {
                error = "unknown chip model \"" + v + "\"";
                return false;
            } else {
                options.chip = v;
            }
        } else if (arg == "--chip-file") {
            if (!value(options.chipFile)) return false;
        } else if (arg == "--save") {
            if (!value(options.saveFile)) return false;
        } else if (arg == "--otp") {
            options.otp = true;
        } else if (arg == "--read-protect") {
            options.readProtected = true;
        } else if (arg == "--firmware") {
            if (!value(v)) return false;
            const size_t dot = v.find('.');
            int major = 0, minor = 0;
            // Major stops at 127 because bit 7 of that byte is BootModeFlag, and minor must fit
            // one byte. The parts are separate numbers: 1.10 is minor 10, and 1.8.2 fails since
            // "8.2" is no count.
            if (dot == std::string::npos || !ParseCount(v.substr(0, dot), 0, major) ||
                !ParseCount(v.substr(dot + 1), 0, minor) || major > 127 || minor > 255) {
                error = "--firmware " + v + ": expected MAJOR.MINOR, major 0 to 127";
                return false;
            }
            options.firmwareMajor = static_cast<uint8_t>(major);
            options.firmwareMinor = static_cast<uint8_t>(minor);
        } else if (arg == "--boot") {
            options.startInBoot = true;
        } else if (arg == "--paced") {
            options.paced = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--osc") {
            if (!value(v) || !ParseOscillatorCurve(v, options.oscillator, error)) return false;
        } else if (arg == "--fault") {
            Fault fault{};
            if (!value(v) || !ParseFault(v, fault, error)) return false;
            // Faults add up in the order given. That order matters when two share kind and n, as
            // WriterDevice::FindFault returns the first.
            options.faults.push_back(fault);
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    if (options.socketPath.empty()) {
        error = "--socket PATH is required";
        return false;
    }
    // Also catches a later "--chip none". --save without a chip is let through, because SaveChip
    // then has nothing to do and reports success.
    if (!options.chipFile.empty() && options.chip.empty()) {
        error = "--chip-file needs a --chip to hold the content";
        return false;
    }
    return true;
}

}  // namespace qelo::writersim
