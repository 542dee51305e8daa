// The writer firmware as the boot loader stores it in its window 0x2000..0x7FFF: the boot
// loader starts a downloaded firmware only when its seal holds. The last kilobyte of the window
// is the boot loader's own and is never written by a download.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "writer/protocol/protocol.h"

namespace qelo::writer {

inline constexpr size_t FirmwareImageSize = BootWindowEnd - BootWindowStart;  // 0x6000
inline constexpr size_t FirmwareSealedSize = FirmwareImageSize - 0x400;       // 0x5C00
inline constexpr size_t FirmwareSealOffset = FirmwareSealedSize - 16;
inline constexpr char FirmwareSealMagic[6] = {'Q', 'E', 'L', 'O', 'F', 'W'};

struct FirmwareVersion {
    uint8_t major;
    uint8_t minor;
};

// Seal layout (16 bytes): magic, major, minor, six reserved bytes, then the 16-bit sum of every
// byte before the sum, little-endian.
inline uint16_t FirmwareSum(const uint8_t* image) {
    uint16_t sum = 0;
    for (size_t i = 0; i < FirmwareSealedSize - 2; ++i) sum = static_cast<uint16_t>(sum + image[i]);
    return sum;
}

// image holds FirmwareImageSize bytes.
inline void SealFirmware(uint8_t* image, FirmwareVersion version) {
    uint8_t* seal = image + FirmwareSealOffset;
    std::memcpy(seal, FirmwareSealMagic, sizeof FirmwareSealMagic);
    seal[6] = version.major;
    seal[7] = version.minor;
    std::memset(seal + 8, 0, 6);
    const uint16_t sum = FirmwareSum(image);
    PutLe16(seal + 14, sum);
}

inline std::optional<FirmwareVersion> SealedFirmwareVersion(const uint8_t* image) {
    const uint8_t* seal = image + FirmwareSealOffset;
    if (std::memcmp(seal, FirmwareSealMagic, sizeof FirmwareSealMagic) != 0) return std::nullopt;
    if (FirmwareSum(image) != Le16(seal + 14)) return std::nullopt;
    if (seal[6] & BootModeFlag) return std::nullopt;  // such a major would read as the boot loader
    return FirmwareVersion{seal[6], seal[7]};
}

}  // namespace qelo::writer
