/*
 * Turns plain ROM bytes into the image file the tools read, and predicts the check sum they should
 * find. BuildImage writes the header, enciphers a copy of the ROM through EncryptRange and appends
 * it; each block is handled by EncryptImageBlock with the key its ROM address selects. MakeSysInfo
 * supplies the block that belongs at ROM address 0, and ExpectedCheckSum takes its start address
 * from there, working on the plain bytes.
 */
#include "imagetools/builder/image_builder.h"

#include <mbedtls/des.h>

#include <array>
#include <fstream>
#include <iterator>

#include "imagetools/format/block_scheme.h"
#include "imagetools/format/image_format.h"

namespace qelo::support {
namespace {

BlockKeySchedules& EncryptKeys() {
    // The static is initialised once, even with several threads, so the key schedules are not
    // rebuilt for each block.
    static BlockKeySchedules keys = [] {
        BlockKeySchedules k;
        ScheduleBlockKeys(k, &mbedtls_des_setkey_enc);
        return k;
    }();
    return keys;
}

// Writes the low byte first and does not grow out: 64 in 2 bytes becomes 40 00.
void PutLe(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void EncryptImageBlock(uint8_t block[8], int32_t position) {
    uint8_t out[8];
    mbedtls_des_crypt_ecb(&EncryptKeys()[KeyIndexOf(position)], block, out);
    MixBlock(out, position);
    std::copy(out, out + 8, block);
}

void EncryptRange(std::vector<uint8_t>& data, int32_t encStart, int32_t encEnd) {
    // Only whole blocks are enciphered: a range from 0x40 to 0x4C changes 0x40-0x47 and leaves the
    // last 4 bytes plain.
    for (int32_t p = encStart; p + 8 <= encEnd && static_cast<size_t>(p + 8) <= data.size(); p += 8)
        EncryptImageBlock(data.data() + p, p);
}

std::vector<uint8_t> BuildImage(const ImageLayout& layout) {
    size_t textLen = layout.headerText.size();
    // A text of 9 characters gives 32 + 9 + 1 = 42. A given offset must be at least 32, since the
    // fixed fields are written without a check; text that reaches past it is cut off.
    int headerOffset = layout.headerOffset
                           ? layout.headerOffset
                           : static_cast<int>(kImageHeaderSize + textLen + (textLen & 1));
    std::vector<uint8_t> out(static_cast<size_t>(headerOffset), 0xFF);
    std::copy(kImageMagic, kImageMagic + 4, out.begin());
    out[4] = out[5] = 0;
    PutLe(out, 6, static_cast<uint32_t>(headerOffset), 2);
    PutLe(out, 8, static_cast<uint32_t>(layout.encStart), 4);
    PutLe(out, 12, static_cast<uint32_t>(layout.encEnd), 4);
    std::fill(out.begin() + 16, out.begin() + 32, 0);
    for (size_t i = 0; i < textLen && kImageHeaderSize + i < out.size(); ++i)
        out[kImageHeaderSize + i] = static_cast<uint8_t>(layout.headerText[i]);

    std::vector<uint8_t> rom = layout.rom;
    // Done before the ROM joins the header, while index and ROM address are still the same.
    EncryptRange(rom, layout.encStart, layout.encEnd);
    out.insert(out.end(), rom.begin(), rom.end());
    return out;
}

std::vector<uint8_t> MakeSysInfo(int length, int freqTenthsMHz, uint8_t resCode) {
    std::vector<uint8_t> info(static_cast<size_t>(length), 0xFF);
    // The length is stored in 16-bit words: 44 bytes give 22, stored as 16 00.
    const uint16_t word = static_cast<uint16_t>(length / 2);
    info[0] = static_cast<uint8_t>(word);
    info[1] = static_cast<uint8_t>(word >> 8);
    if (length == 44 && freqTenthsMHz > 0) {
        // For length 44 the record starts at 30; 100 (10.0 MHz) gives F0 64 9B. Only the low byte
        // is kept, so values above 255 do not fit.
        info[length - 14] = 0xF0;
        info[length - 13] = static_cast<uint8_t>(freqTenthsMHz);
        info[length - 12] = static_cast<uint8_t>(~freqTenthsMHz);
        info[length - 11] = resCode;
    }
    return info;
}

uint16_t ExpectedCheckSum(const std::vector<uint8_t>& rom, uint32_t romSize) {
    const uint16_t word = static_cast<uint16_t>(rom.size() >= 2 ? rom[0] | (rom[1] << 8) : 0xFFFF);
    const uint32_t L = (word & 0x3FFFu) * 2;
    auto at = [&](uint32_t a) -> uint32_t { return a < rom.size() ? rom[a] : 0xFF; };
    // Bytes 0-5 always count; then L up to the ROM size.
    uint32_t sum = 0;
    for (uint32_t a = 0; a < 6; ++a) sum += at(a);
    for (uint32_t a = L; a < romSize; ++a) sum += at(a);
    // Makes the sum and the result add up to 0 modulo 0x10000: a sum of 0x12345 gives 0xDCBB.
    return static_cast<uint16_t>(0x10000 - (sum & 0xFFFF));
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    f.close();  // a write error may show only when the file is closed
    return static_cast<bool>(f);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just like an empty file.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace qelo::support
