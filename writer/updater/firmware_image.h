// The firmware that the updater carries: 24,576 bytes for the boot loader's window 0x2000..0x7FFF,
// stored enciphered under the image format's block scheme. The build makes it (generator/) and
// embeds it in the program's data.
#pragma once

#include <array>
#include <cstdint>

#include "writer/protocol/firmware_layout.h"

namespace qelo::updater {

using FirmwareBytes = std::array<uint8_t, writer::FirmwareImageSize>;

// The version the image carries, and that a version check compares the writer's with.
inline constexpr writer::FirmwareVersion UpdateVersion{1, 8};
inline constexpr int UpdateVersionCode = UpdateVersion.major * 256 + UpdateVersion.minor;

// The embedded image, enciphered. Each block is enciphered under its offset in the image as the
// position value, so the key choice follows the block's place.
const FirmwareBytes& EmbeddedFirmwareImage();

inline int32_t FirmwareBlockPosition(size_t offset) {
    return static_cast<int32_t>(offset);
}

}  // namespace qelo::updater
