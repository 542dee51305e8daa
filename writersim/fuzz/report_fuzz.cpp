// Any packets from a host, as the simulator's server takes them from its socket: the device's
// report handling must neither crash nor read out of bounds, whatever a host sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>

#include "writersim/device/writer_device.h"
#include "writersim/fuzz/report_session.h"
#include "writersim/server/sim_server.h"

using namespace qelo::writersim;

namespace {

// A new device seals its firmware store; a prototype per setup byte, copied for every input,
// keeps the fuzzer's time on the report handling.
const WriterDevice& Prototype(uint8_t setup) {
    static std::map<uint8_t, WriterDevice> prototypes;
    auto it = prototypes.find(setup);
    if (it == prototypes.end())
        it = prototypes.emplace(setup, WriterDevice(fuzz::SessionOptions(setup))).first;
    return it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    WriterDevice device = Prototype(data[0]);
    int64_t now = 0;
    for (size_t at = 1; at < size;) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        const uint8_t* packet = data + at + 1;
        at += 1 + n;
        now += fuzz::SessionStepMs;
        // The server keeps the host's notes about its input ring away from the device.
        if (ClassifyHostPacket(static_cast<ssize_t>(n)) == HostPacket::Note) continue;
        device.HandleReport(packet, n, now);
    }
    return 0;
}
