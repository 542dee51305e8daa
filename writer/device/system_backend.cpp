/*
 * Chooses the HID back end on first use and keeps it: the simulator socket when QELO_HID_SIM is
 * non-empty, hidraw otherwise.
 */
#include <cstdlib>

#include "writer/device/hid_device.h"

namespace qelo::writer {

HidBackend& SystemHidBackend() {
    static const std::unique_ptr<HidBackend> backend = [] {
        const char* sim = std::getenv("QELO_HID_SIM");
        return sim && *sim ? MakeSimSocketBackend(sim) : MakeHidrawBackend();
    }();
    return *backend;
}

}  // namespace qelo::writer
