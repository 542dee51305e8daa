/*
 * Translates the progress code that HidTransport keeps during an open into text. A positive code
 * means that a step succeeded, and its negative means that the same step failed. Zero, set when an
 * open begins, and unlisted codes give an empty string, never null.
 */
#include "writer/transport/hid_transport.h"

namespace qelo::writer {

// GetHidStatusText copies the result into a buffer promised to hold only 32 characters, so texts
// must not exceed 31.
const char* HidStatusText(int status) {
    switch (status) {
        case 1:
            return "PNP node attached";
        case -1:
            return "Could not find attach PnP node";
        case 2:
            return "Mem for Detail alloc success";
        case -2:
            return "Mem for Detail alloc fail";
        case 3:
            return " find HID device Detail";
        case -3:
            return "can't find HID device Detail";
        case 4:
            return " Create HID device";
        case -4:
            return "can't Create HID device";
        case 5:
            return "Get device attribute ok";
        case -5:
            return "Get device attribute fail";
        case 6:
            return "VID & PID Matched";
        case -6:
            return "VID & PID Un-Matched";
        case 7:
            return "Overlap Read Event Create Succ";
        case -7:
            return "Overlap Read Event Create Fail";
        case 8:
            return "Adjust Input Buffer Succ";
        case -8:
            return "Adjust Input Buffer Fail";
        default:
            return "";
    }
}

}  // namespace qelo::writer
