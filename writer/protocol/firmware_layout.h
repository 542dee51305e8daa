// The writer firmware as the updater carries it: the whole boot-loader window 0x2000..0x7FFF,
// sealed (firmware_seal.h) so that the boot loader starts it only when it arrived whole.
#pragma once

#include <cstddef>

#include "writer/protocol/firmware_seal.h"
#include "writer/protocol/protocol.h"

namespace qelo::writer {

inline constexpr size_t FirmwareImageSize = BootWindowEnd - BootWindowStart;  // 0x6000
static_assert(FirmwareSealedSize < FirmwareImageSize, "the seal lies inside the image");

}  // namespace qelo::writer
