// The link between the host's simulator back end and the writer simulator: a Unix
// sequenced-packet socket. The simulator speaks first with one hello; after it the simulator
// sends 65-byte input reports (report id 0, then the payload), and the host sends 65-byte output
// reports and 4-byte notes. The notes keep the simulator's count of the replies in the host's
// input ring, so that it drops a reply that finds the ring full, as a HID driver does, and never
// blocks on a host that does not read.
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

// A note from the host: the input ring's size changed, or the host took replies out of it.
struct SimNote {
    uint8_t kind;  // SimNoteBuffers or SimNoteTaken
    uint8_t reserved;
    uint16_t value;
};
static_assert(sizeof(SimNote) == 4, "fixed layout on both sides of the socket");
inline constexpr uint8_t SimNoteBuffers = 'B';
inline constexpr uint8_t SimNoteTaken = 'T';

}  // namespace qelo::writer
