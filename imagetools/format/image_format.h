// The ROM image (".dat") shared by the linker, the checker, the writer tools and the workbench:
// its 32-byte header, the System Information block with its check sum, and the one reader of
// image data, which deciphers the enciphered range on the way.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qelo {

inline constexpr char kImageMagic[4] = {'Q', 'e', 'l', 'o'};
inline constexpr int kImageHeaderSize = 32;
inline constexpr int kImageChunk = 1024;  // plain data move in reads of at most this many bytes

struct ImageHeader {
    char Magic[4];
    uint8_t Reserved4[2];
    int16_t HeaderOffset;  // file offset of ROM address 0; sign-extended wherever used
    int32_t EncStart;      // first ROM address of the enciphered range
    int32_t EncEnd;        // ROM address just past it
    uint8_t Reserved16[16];
};
static_assert(sizeof(ImageHeader) == kImageHeaderSize, "the header is 32 bytes on disk");

// Levels of the System Information block, from its length.
inline constexpr int16_t SysInfoLevel1 = 1;    // 16 bytes
inline constexpr int16_t SysInfoLevel2 = 2;    // 44 bytes, "Level II"
inline constexpr int16_t SysInfoUnknown = -1;  // any other length

struct SysInfoResult {
    int16_t Level = 0;
    uint16_t CheckSum = 0;
    uint16_t InfoLength = 0;
    uint8_t HasFreqAdj = 0;
    int32_t FreqHz = 0;  // left as it was when there is no frequency option
};

// The enciphered range's length must be a multiple of 8; every reader refuses another one.
inline bool EncRangeValid(const ImageHeader& h) {
    // Unsigned, so that a hostile header cannot overflow; the low three bits are the same.
    return ((static_cast<uint32_t>(h.EncEnd) - static_cast<uint32_t>(h.EncStart)) & 7) == 0;
}

// Seeks to 0 and reads the header. False on a short file or a wrong Magic; on success the file
// stands at HeaderOffset. The enciphered range is not tested here.
bool ReadImageHeader(std::FILE* file, ImageHeader& header);

// Delivers up to count bytes of the deciphered view from the file's current position. base is the
// file offset of ROM address 0. Returns the bytes delivered: fewer at the end of the file or when
// 1 to 7 bytes of the request remain inside the range, 0 when the range length is not a multiple
// of 8. startOut, when given, receives the ROM address at which the call started.
int ReadImageData(uint8_t* buffer, int count, std::FILE* file, int32_t base, int32_t encStart,
                  int32_t encEnd, int32_t* startOut = nullptr);

// The writer tools' name for the form that reports the start address.
inline int ReadImageDataEx(uint8_t* buffer, int count, std::FILE* file, int32_t base,
                           int32_t encStart, int32_t encEnd, int32_t& startOut) {
    return ReadImageData(buffer, count, file, base, encStart, encEnd, &startOut);
}

// The System Information check sum over ROM addresses [0, romSize). Both forms return 1 and leave
// the file at HeaderOffset, or 0 when a read of the file fails (errno says why). The checker form
// also reads the stored check sum raw into storedCheckSum (kept as it was when the image ends
// before it) and cuts its first read after the block to L mod 8 bytes.
int ComputeCheckSum(std::FILE* file, const ImageHeader& header, SysInfoResult& result,
                    int32_t romSize);
int CheckerComputeCheckSum(std::FILE* file, const ImageHeader& header, SysInfoResult& result,
                           int32_t romSize, uint16_t& storedCheckSum);

// Leading hexadecimal digits of text, no prefix or sign; 0 for none; wraps in 32 bits.
int32_t ParseHex(const char* text);

// InfoLength in bytes and the level that follows from it.
uint16_t InfoLengthOf(uint16_t infoWord);
int16_t InfoLevelOf(uint16_t infoLength);

}  // namespace qelo
