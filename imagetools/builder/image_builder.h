// Test and build support: the inverse of the block scheme, and a builder of ROM images, used to
// make fixtures, program templates and the updater's firmware. Never linked into a shipped tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelo::support {

// Enciphers the 8 bytes at block in place as they must lie at ROM address position.
void EncryptImageBlock(uint8_t block[8], int32_t position);

// Enciphers data[encStart, encEnd) in place, data[0] being ROM address 0.
void EncryptRange(std::vector<uint8_t>& data, int32_t encStart, int32_t encEnd);

struct ImageLayout {
    std::string headerText;    // stored from offset 32; padded with 0xFF pairs
    int headerOffset = 0;      // 0: 32 + headerText rounded up to an even length
    std::vector<uint8_t> rom;  // plain ROM content from address 0
    int32_t encStart = 0;      // enciphered range [encStart, encEnd) of the ROM
    int32_t encEnd = 0;
};

// The image file's bytes: header, header text, ROM with its range enciphered.
std::vector<uint8_t> BuildImage(const ImageLayout& layout);

// A System Information block of the given length (16 or 44 are the real ones) with InfoWord set,
// the rest 0xFF; with freqTenthsMHz > 0 and length 44, the frequency record F0 f ~f ResCode.
std::vector<uint8_t> MakeSysInfo(int length, int freqTenthsMHz = 0, uint8_t resCode = 0xFF);

// The 16-bit check sum the linker would store for plain rom over romSize bytes: bytes 0-5 and
// L to romSize - 1, 0xFF where rom ends.
uint16_t ExpectedCheckSum(const std::vector<uint8_t>& rom, uint32_t romSize);

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace qelo::support
