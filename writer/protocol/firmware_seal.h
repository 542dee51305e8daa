// The seal by which the writer's boot loader knows a whole firmware: ours to choose, like the
// proof values, so the updater's generator and the writer simulator share this header. The seal
// covers the firmware window up to its last kilobyte, which is the boot loader's own and which a
// download never writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace qelo::writer {

inline constexpr size_t FirmwareSealedSize = 0x5C00;  // the window 0x2000..0x7BFF
inline constexpr size_t FirmwareSealOffset = FirmwareSealedSize - 16;
inline constexpr char FirmwareSealMagic[6] = {'Q', 'E', 'L', 'O', 'F', 'W'};

struct FirmwareVersion {
    uint8_t major;
    uint8_t minor;
};

// Seal layout (16 bytes): magic, major, minor, six reserved bytes, then the 16-bit sum of every
// byte before the sum, lowest byte first.
inline uint16_t FirmwareSum(const uint8_t* image) {
    uint16_t sum = 0;
    for (size_t i = 0; i < FirmwareSealedSize - 2; ++i) sum = static_cast<uint16_t>(sum + image[i]);
    return sum;
}

// image holds at least FirmwareSealedSize bytes.
inline void SealFirmware(uint8_t* image, FirmwareVersion version) {
    uint8_t* seal = image + FirmwareSealOffset;
    std::memcpy(seal, FirmwareSealMagic, sizeof FirmwareSealMagic);
    seal[6] = version.major;
    seal[7] = version.minor;
    std::memset(seal + 8, 0, 6);
    const uint16_t sum = FirmwareSum(image);
    seal[14] = static_cast<uint8_t>(sum);
    seal[15] = static_cast<uint8_t>(sum >> 8);
}

inline std::optional<FirmwareVersion> SealedFirmwareVersion(const uint8_t* image) {
    const uint8_t* seal = image + FirmwareSealOffset;
    if (std::memcmp(seal, FirmwareSealMagic, sizeof FirmwareSealMagic) != 0) return std::nullopt;
    if (FirmwareSum(image) != static_cast<uint16_t>(seal[14] | seal[15] << 8)) return std::nullopt;
    // A major with bit 7 set would read as the boot loader's answer.
    if (seal[6] & 0x80) return std::nullopt;
    return FirmwareVersion{seal[6], seal[7]};
}

}  // namespace qelo::writer
