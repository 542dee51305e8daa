/*
 * Turns the 32 bytes on disk into an ImageHeader and interprets two other inputs: the length word
 * of the System Information block and hexadecimal text. ReadImageHeader rewinds by itself, so it
 * may be called at any file position, and it fills the caller's header only once the magic has
 * matched. InfoLevelOf takes the byte length that InfoLengthOf yields, not the raw word.
 */
#include <cstring>

#include "imagetools/format/image_format.h"

namespace qelo {

bool ReadImageHeader(std::FILE* file, ImageHeader& header) {
    uint8_t raw[kImageHeaderSize];
    if (std::fseek(file, 0, SEEK_SET) != 0) return false;
    if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) return false;
    if (std::memcmp(raw, kImageMagic, sizeof kImageMagic) != 0) return false;
    // Fields are little-endian on disk; decode them byte by byte, not by casting.
    auto le32 = [&](int at) {
        return static_cast<int32_t>(static_cast<uint32_t>(raw[at]) | (uint32_t{raw[at + 1]} << 8) |
                                    (uint32_t{raw[at + 2]} << 16) | (uint32_t{raw[at + 3]} << 24));
    };
    std::memcpy(header.Magic, raw, 4);
    std::memcpy(header.Reserved4, raw + 4, 2);
    // Bytes FF FF give -1 here, not 65535.
    header.HeaderOffset = static_cast<int16_t>(raw[6] | (raw[7] << 8));
    header.EncStart = le32(8);
    header.EncEnd = le32(12);
    std::memcpy(header.Reserved16, raw + 16, 16);
    std::fseek(file, header.HeaderOffset, SEEK_SET);
    return true;
}

uint16_t InfoLengthOf(uint16_t infoWord) {
    // The top two bits are dropped and the rest counts 16-bit words: 0x0016 gives 44 bytes, which
    // is level 2.
    return static_cast<uint16_t>((infoWord & 0x3FFF) * 2);
}

int16_t InfoLevelOf(uint16_t infoLength) {
    if (infoLength == 16) return SysInfoLevel1;
    if (infoLength == 44) return SysInfoLevel2;
    return SysInfoUnknown;
}

int32_t ParseHex(const char* text) {
    uint32_t value = 0;
    for (; text && *text; ++text) {
        const char c = *text;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Unsigned, so a ninth digit pushes out the first: "123456789" gives 0x23456789.
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
}

}  // namespace qelo
