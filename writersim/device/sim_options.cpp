#include <cstdlib>
#include <cstring>

#include "writer/protocol/chip_models.h"
#include "writersim/device/sim_options.h"

namespace qelo::writersim {
namespace {

bool ParseCount(const std::string& text, int minimum, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::atoi(text.c_str());
    return value >= minimum;
}

}  // namespace

const char* SimUsage() {
    return "Usage: qelwritersim --socket PATH [options]\n"
           "Simulates the USB writer (vendor 04D8, product FE08) on a Unix socket. Host tools\n"
           "reach it with the environment variable QELO_HID_SIM=PATH.\n"
           "\n"
           "  --socket PATH         the socket to listen on (required)\n"
           "  --chip MODEL|none     the chip in the socket, e.g. Qelo3k10 or Qelo341 (default "
           "none)\n"
           "  --chip-file FILE      the chip's starting content (default: blank, all 0xFF)\n"
           "  --save FILE           save the chip's content to FILE when the simulator ends\n"
           "  --otp                 program like one-time-programmable ROM (bits only clear)\n"
           "  --read-protect        the chip refuses every read\n"
           "  --firmware MAJ.MIN    the firmware version it starts with (default 1.8)\n"
           "  --boot                start in the boot loader\n"
           "  --paced               one report per millisecond each way, like a full-speed\n"
           "                        USB HID device (default: unpaced)\n"
           "  --fault FAULT          inject a fault (repeatable):\n"
           "      drop-reply=N          no reply to report N (counted from 1 since start)\n"
           "      sync-echo=N           wrong echo in synchronization trial N (1 to 5)\n"
           "      max-buffers=K         refuse input-buffer counts above K\n"
           "      no-lag                answer pipe probes without the one-report lag\n"
           "      delay-reply=N[:MS]    the reply to report N comes MS ms late (default 25000)\n"
           "      disconnect=N          unplug at the N-th block-stream report (from 1)\n"
           "      boot-echo=N           wrong echo in the answer to boot record N (0 = the\n"
           "                            first record after an erase)\n"
           "  --verbose             log every report on standard error\n"
           "  --help                show this text\n"
           "\n"
           "It ends on SIGINT or SIGTERM, saving the chip first when --save is given.\n";
}

bool ParseFault(const std::string& text, Fault& fault, std::string& error) {
    const size_t eq = text.find('=');
    const std::string name = text.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : text.substr(eq + 1);
    struct Kind {
        const char* name;
        FaultKind kind;
        int minimum;  // -1: takes no number
    };
    static const Kind kinds[] = {
        {"drop-reply", FaultKind::DropReply, 1},   {"sync-echo", FaultKind::SyncEcho, 1},
        {"max-buffers", FaultKind::MaxBuffers, 0}, {"no-lag", FaultKind::NoLag, -1},
        {"delay-reply", FaultKind::DelayReply, 1}, {"disconnect", FaultKind::Disconnect, 1},
        {"boot-echo", FaultKind::BootEcho, 0},
    };
    for (const Kind& k : kinds) {
        if (name != k.name) continue;
        fault = Fault{k.kind};
        if (k.minimum < 0) {
            if (eq == std::string::npos) return true;
            error = "fault " + name + " takes no value";
            return false;
        }
        std::string number = value;
        if (k.kind == FaultKind::DelayReply) {
            fault.delayMs = DefaultReplyDelayMs;
            const size_t colon = value.find(':');
            if (colon != std::string::npos) {
                number = value.substr(0, colon);
                if (!ParseCount(value.substr(colon + 1), 0, fault.delayMs)) {
                    error = "fault " + text + ": the delay must be milliseconds";
                    return false;
                }
            }
        }
        if (!ParseCount(number, k.minimum, fault.n)) {
            error = "fault " + text + ": expected " + name +
                    "=N with N >= " + std::to_string(k.minimum);
            return false;
        }
        if (k.kind == FaultKind::SyncEcho && fault.n > 5) {
            error = "fault " + text + ": the synchronization test has trials 1 to 5";
            return false;
        }
        return true;
    }
    error = "unknown fault \"" + text + "\"";
    return false;
}

bool ParseSimOptions(int argc, char** argv, SimOptions& options, bool& help, std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
            help = true;
            return true;
        } else if (arg == "--socket") {
            if (!value(options.socketPath)) return false;
        } else if (arg == "--chip") {
            if (!value(v)) return false;
            if (v == "none") {
                options.chip.clear();
            } else if (!writer::FindChipModelByName(v.c_str())) {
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
        } else if (arg == "--fault") {
            Fault fault{};
            if (!value(v) || !ParseFault(v, fault, error)) return false;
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
    if (!options.chipFile.empty() && options.chip.empty()) {
        error = "--chip-file needs a --chip to hold the content";
        return false;
    }
    return true;
}

}  // namespace qelo::writersim
