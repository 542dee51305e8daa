// The link between the host's simulator back end and the writer simulator: a Unix
// sequenced-packet socket. The simulator speaks first with one hello; after it every message in
// either direction is one 65-byte report (report id 0, then the payload).
#pragma once

#include <cstdint>

namespace qelo::writer {

inline constexpr char SimHelloMagic[4] = {'Q', 'S', 'I', 'M'};
inline constexpr uint8_t SimLinkVersion = 1;

struct SimHello {
    char magic[4];
    uint8_t version;
    uint8_t present;  // 0: unplugged (re-enumerating or disconnected); the host finds no device
    uint8_t busy;     // 1: another host holds the device
    uint8_t maxInputBuffers;  // the largest input-buffer count the device's driver accepts
    uint16_t vendorId;
    uint16_t productId;
    char manufacturer[32];
    char product[32];
};
static_assert(sizeof(SimHello) == 76, "fixed layout on both sides of the socket");

}  // namespace qelo::writer
