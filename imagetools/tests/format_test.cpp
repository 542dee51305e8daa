/*
 * Builds small images with the support code, opens them as files and reads them back through the
 * parsing, deciphering and check sum functions. An image is a 32-byte header, a header text and
 * the ROM, of which one range may be enciphered in 8-byte blocks. ReadImageHeader has to come
 * first: it supplies the ROM's offset and the range's borders, which ReadImageData and both check
 * sum forms then work from. Expected values come from the plain ROM, from a separate sum in the
 * support code, or from bytes pinned here, so a fault shared by writer and reader can still show.
 */
#include <gtest/gtest.h>

#include "imagetools/format/block_cipher.h"
#include "imagetools/testsupport/image_fixture.h"

namespace qelo::test {
namespace {

using support::BuildImage;
using support::ExpectedCheckSum;
using support::ImageLayout;
using support::MakeSysInfo;

// Parsing ends at the first character that is no hexadecimal digit, and a text without leading
// digits gives 0, not an error. The result keeps 32 bits: FFFFFFFF comes out as -1, and in
// 123456789 the ninth digit pushes the first one out, leaving 0x23456789.
TEST(ParseHex, ReadsLeadingDigitsOnly) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"1fZ2", 0x1F},
        {"", 0},
        {"x1", 0},
        {"8000x", 0x8000},
        {"aBcD", 0xABCD},
        {"FFFFFFFF", -1},
        {"123456789", 0x23456789},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
}

// The header takes 32 bytes, so a file of 31 is one byte too short. Changing the fourth byte from
// 'o' to 'O' shows that the magic is compared with regard to case.
TEST(ReadImageHeader, RefusesShortFileAndWrongMagic) {
    ImageHeader h;
    // A header offset of 0 lets the builder place the ROM right behind the header text, here at 32
    // + 6 = 38.
    auto image = BuildImage({"Qelo10", 0, std::vector<uint8_t>(16, 0), 0, 0});
    auto shortFile = support::OpenBytes({image.begin(), image.begin() + 31});
    EXPECT_FALSE(ReadImageHeader(shortFile.get(), h));
    image[3] = 'O';
    EXPECT_FALSE(ReadImageHeader(support::OpenBytes(image).get(), h));
}

TEST(ReadImageHeader, DecodesFieldsAndStandsAtRomStart) {
    // The text ends at 32 + 8 = 40, but the ROM is asked for at 48, so the offset must come from
    // the header field and not from the text's length.
    auto f = support::OpenBytes(BuildImage({"Qelo3k10", 48, std::vector<uint8_t>(64, 1), 16, 40}));
    ImageHeader h;
    ASSERT_TRUE(ReadImageHeader(f.get(), h));
    EXPECT_EQ(h.HeaderOffset, 48);
    EXPECT_EQ(h.EncStart, 16);
    EXPECT_EQ(h.EncEnd, 40);
    // Callers may read the ROM straight after the header without seeking, as the tests below do.
    EXPECT_EQ(std::ftell(f.get()), 48);
}

// An image whose ROM [64, 128) is enciphered, read through many windows.
class EncipheredRead : public ::testing::Test {
  protected:
    // The header is read once here; its offset and range then serve every window that a test reads
    // from the same open file.
    void SetUp() override {
        rom_ = support::PatternRom(256, MakeSysInfo(16));
        file_ = support::OpenBytes(BuildImage({"Qelo10", 0, rom_, 64, 128}));
        ASSERT_TRUE(ReadImageHeader(file_.get(), header_));
    }
    // Reads count bytes from ROM offset start and returns just those delivered. The count goes out
    // separately, so that a test sees the raw return value even if it is negative, which the
    // returned vector shows as empty.
    std::vector<uint8_t> Read(int32_t start, int count, int* delivered,
                              int32_t* startOut = nullptr) {
        // ReadImageData starts at the file's current position, so each window needs its own seek;
        // start counts from the ROM's beginning, not the file's.
        std::fseek(file_.get(), header_.HeaderOffset + start, SEEK_SET);
        // The 0xEE filler makes bytes that were counted but not written stand out in the
        // comparison.
        std::vector<uint8_t> buf(static_cast<size_t>(count), 0xEE);
        *delivered = ReadImageData(buf.data(), count, file_.get(), header_.HeaderOffset,
                                   header_.EncStart, header_.EncEnd, startOut);
        buf.resize(static_cast<size_t>(std::max(*delivered, 0)));
        return buf;
    }
    std::vector<uint8_t> rom_;
    support::FilePtr file_{nullptr, &std::fclose};
    ImageHeader header_{};
};

// A window may start or end outside the enciphered range, but a block is delivered whole or not at
// all. For start 60 and count 39, the window ends at 99: 4 plain bytes, then 35 bytes of the
// range, of which 32 form whole blocks, so 4 + 32 = 36 arrive.
TEST_F(EncipheredRead, DeliversThePlainViewAcrossRangeBorders) {
    const struct {
        int32_t start;
        int count;
        int delivered;
    } cases[] = {
        {0, 256, 256},   // the whole ROM: plain, blocks, plain
        {60, 72, 72},    // into the range and out again
        {64, 64, 64},    // exactly the range
        {60, 39, 36},    // ends 3 bytes into a block: 3 fewer
        {120, 20, 20},   // last block, then plain tail
        {200, 100, 56},  // past the end of the file: short
    };
    for (const auto& c : cases) {
        int delivered = 0;
        const auto got = Read(c.start, c.count, &delivered);
        EXPECT_EQ(delivered, c.delivered) << "start " << c.start;
        // The vector was cut to the delivered count, so this compares length as well as content.
        EXPECT_EQ(
            got, std::vector<uint8_t>(rom_.begin() + c.start, rom_.begin() + c.start + c.delivered))
            << "start " << c.start;
    }
}

// Here the file ends inside a block, not the caller's window, and the count differs: the 3 bytes
// of the broken block are included, giving 83. They cannot be deciphered without the other 5, so
// the content is compared up to 80 only.
TEST(ReadImageData, FileEndingInsideTheRangeStopsAtTheShortBlock) {
    auto rom = support::PatternRom(256, MakeSysInfo(16));
    auto image = BuildImage({"Qelo10", 0, rom, 64, 128});
    // The ROM is the last part of an image, so its start follows from the two sizes.
    const size_t romStart = image.size() - rom.size();
    image.resize(romStart + 83);  // 3 bytes into the block at 80
    auto f = support::OpenBytes(image);
    ImageHeader h;
    ASSERT_TRUE(ReadImageHeader(f.get(), h));
    std::vector<uint8_t> buf(256);
    EXPECT_EQ(ReadImageData(buf.data(), 256, f.get(), h.HeaderOffset, h.EncStart, h.EncEnd), 83);
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 80, buf.begin()));
}

// Offset 300 lies past the 256 ROM bytes. The start is still reported relative to the ROM, so a
// caller can tell where an empty read stood.
TEST_F(EncipheredRead, ReportsStartEvenWhenDeliveringNothing) {
    int delivered = -1;
    int32_t start = -1;
    Read(300, 8, &delivered, &start);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(start, 300);
}

// The range [8, 15) holds 7 bytes and so no whole number of blocks. The read is refused as a
// whole: even the plain bytes 0 to 7 in front of the range are not delivered.
TEST(ReadImageData, RangeNotMultipleOfEightDeliversNothing) {
    auto rom = support::PatternRom(64, MakeSysInfo(16));
    auto f = support::OpenBytes(BuildImage({"Qelo10", 0, rom, 8, 15}));
    ImageHeader h;
    ASSERT_TRUE(ReadImageHeader(f.get(), h));
    uint8_t buf[16];
    EXPECT_EQ(ReadImageData(buf, 16, f.get(), h.HeaderOffset, h.EncStart, h.EncEnd), 0);
}

// Equal borders mean that nothing is enciphered, wherever they lie; 24 is used so that the case
// differs from the usual 0, 0.
TEST(ReadImageData, EmptyRangeReadsPlain) {
    auto rom = support::PatternRom(64, MakeSysInfo(16));
    auto f = support::OpenBytes(BuildImage({"Qelo10", 0, rom, 24, 24}));
    ImageHeader h;
    ASSERT_TRUE(ReadImageHeader(f.get(), h));
    std::vector<uint8_t> buf(64);
    ASSERT_EQ(ReadImageData(buf.data(), 64, f.get(), h.HeaderOffset, h.EncStart, h.EncEnd), 64);
    EXPECT_EQ(buf, rom);
}

TEST(DecryptImageBlock, KeyAndMixingDependOnPosition) {
    // The same plain block enciphered at two places reads back only where it was made for.
    uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8}, block[8], out[8];
    std::copy(plain, plain + 8, block);
    // The position takes part in the enciphering, so the block must be deciphered with the same
    // one, 0x1008.
    support::EncryptImageBlock(block, 0x1008);
    uint8_t copy[8];
    std::copy(block, block + 8, copy);
    DecryptImageBlock(copy, out, 0x1008);
    EXPECT_TRUE(std::equal(out, out + 8, plain));
    // The cipher bytes are copied afresh, so the second call does not depend on what the first
    // left in its input. 0x1010 is the very next block position.
    std::copy(block, block + 8, copy);
    DecryptImageBlock(copy, out, 0x1010);
    EXPECT_FALSE(std::equal(out, out + 8, plain));
}

// Images and templates made earlier must stay readable. Blocks and one whole image, enciphered
// once by the support code and pinned here as bytes, read back through the reader: a changed key
// row, key choice or mixing step fails here, where a round trip through the same tables cannot.
constexpr uint8_t kPinnedPlain[8] = {0x00, 0x11, 0x22, 0x33, 0xCC, 0xDD, 0xEE, 0xFF};

// The positions are all multiples of 8, as on the block grid of a range that starts on one;
// 0x7FFFFFF8 is the highest such value that an int32_t can hold.
TEST(DecryptImageBlock, PinnedBlocksReadBack) {
    // Far apart, so that every term of the key choice and every byte of the position shows.
    const struct {
        int32_t position;
        uint8_t cipher[8];
    } cases[] = {
        {0x800, {0xA5, 0xF9, 0xE0, 0x96, 0x30, 0x24, 0x8E, 0xA8}},
        {0x1008, {0xD6, 0x8F, 0xF1, 0x46, 0x67, 0x53, 0xC4, 0x60}},
        {0x3FFF8, {0x4E, 0x1A, 0x28, 0xBD, 0x6A, 0x76, 0x41, 0x09}},
        {0x80000, {0xA5, 0xB9, 0xA0, 0x96, 0x30, 0xE5, 0xCE, 0xA8}},
        {0xFFFF8, {0x64, 0x81, 0x68, 0x96, 0x70, 0x9D, 0x07, 0xA8}},
        {0x1234568, {0xE0, 0xD7, 0xCB, 0x9E, 0xF4, 0xCB, 0xE7, 0xA0}},
        {0x7FFFFFF8, {0xBC, 0xA4, 0x34, 0x59, 0xE7, 0x1A, 0xEC, 0x2D}},
    };
    for (const auto& c : cases) {
        uint8_t block[8], out[8];
        std::copy(c.cipher, c.cipher + 8, block);
        DecryptImageBlock(block, out, c.position);
        EXPECT_TRUE(std::equal(out, out + 8, kPinnedPlain)) << std::hex << c.position;
    }
}

// The range holds 264 bytes, or 33 blocks, one more than there are keys. With 6 bytes of text the
// ROM starts at 38, which is the 0x26 in the header, and the whole image has 38 + 280 = 318 bytes.
TEST(ReadImageData, PinnedImageReadsBack) {
    // "Qelo10" as header text, ROM byte i = i * 7 + 3 for 280 bytes, [8, 272) enciphered: every
    // one of the 32 keys is used, and plain bytes lie on both sides of the range.
    const std::vector<uint8_t> image = {
        0x51, 0x65, 0x6C, 0x6F, 0x00, 0x00, 0x26, 0x00, 0x08, 0x00, 0x00, 0x00, 0x10, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x51, 0x65, 0x6C, 0x6F, 0x31, 0x30, 0x03, 0x0A, 0x11, 0x18, 0x1F, 0x26, 0x2D,
        0x34, 0xB2, 0xFD, 0x42, 0x98, 0x10, 0x13, 0xE1, 0x7E, 0x69, 0xFE, 0x85, 0xCC, 0x12, 0x06,
        0x7C, 0x7F, 0xD0, 0x2A, 0xA2, 0x77, 0x90, 0xC0, 0x5E, 0xCC, 0xBD, 0x44, 0xBC, 0xFA, 0x78,
        0x10, 0x68, 0x44, 0xFD, 0xF1, 0x44, 0x0E, 0x51, 0x67, 0x25, 0x5B, 0x3B, 0x8B, 0x9A, 0xEF,
        0x6F, 0xD0, 0xA7, 0x35, 0x7A, 0x5D, 0xEF, 0x1C, 0x2B, 0xB4, 0xA1, 0x73, 0x81, 0x35, 0x34,
        0xE5, 0x60, 0xBB, 0x3B, 0x4B, 0x21, 0xD6, 0x63, 0x87, 0x84, 0xB7, 0x1A, 0x9A, 0x28, 0x30,
        0xD1, 0x64, 0x33, 0x31, 0x06, 0xE9, 0x77, 0x49, 0xF4, 0x38, 0x8E, 0xD1, 0x1A, 0xDD, 0x3E,
        0x13, 0x9A, 0xBA, 0x8A, 0xD2, 0xC9, 0xF7, 0x51, 0xE7, 0x01, 0x1E, 0x5C, 0x60, 0xE0, 0x63,
        0xA1, 0x37, 0x74, 0xAD, 0xA9, 0x12, 0xF2, 0xC1, 0x4C, 0xB1, 0x5F, 0x2E, 0x57, 0xF7, 0xAA,
        0xE6, 0x23, 0x49, 0xD0, 0x4F, 0xCF, 0x16, 0x10, 0x19, 0x69, 0x29, 0x38, 0x3F, 0xF6, 0xDF,
        0x27, 0x4A, 0x85, 0x42, 0xCA, 0x78, 0x1A, 0x88, 0xAC, 0x59, 0x02, 0xB7, 0x79, 0xC5, 0x53,
        0xA0, 0x62, 0x4A, 0x06, 0x46, 0xD1, 0x61, 0x03, 0xBD, 0x61, 0x53, 0x04, 0xC3, 0x06, 0x75,
        0x78, 0x50, 0xF6, 0x10, 0x9B, 0x53, 0xE8, 0x82, 0x8D, 0x0B, 0xBA, 0x19, 0xBD, 0x45, 0x2F,
        0xD6, 0xA0, 0x28, 0x98, 0x6F, 0xFF, 0xDC, 0x1A, 0x43, 0x8E, 0x9D, 0x26, 0xC5, 0x67, 0xBD,
        0x4F, 0xFF, 0x56, 0x7B, 0x61, 0x82, 0x4F, 0x83, 0x70, 0x74, 0x50, 0xA8, 0x0C, 0xE0, 0x78,
        0xD3, 0xE9, 0x51, 0x96, 0x3E, 0x92, 0xD2, 0xDC, 0x5C, 0x64, 0x9A, 0xD0, 0x84, 0x73, 0x89,
        0xCC, 0x99, 0x78, 0x67, 0xB0, 0x2C, 0xCC, 0xCD, 0xEC, 0x3E, 0x1E, 0x68, 0x5B, 0xF0, 0xDF,
        0x5E, 0xB2, 0xE6, 0x45, 0xE1, 0x17, 0x47, 0x10, 0x02, 0xBC, 0xF5, 0x7A, 0x2A, 0xAC, 0xEC,
        0x88, 0x62, 0xB2, 0xF5, 0x42, 0x98, 0x10, 0x1B, 0xE1, 0x7E, 0x73, 0x7A, 0x81, 0x88, 0x8F,
        0x96, 0x9D, 0xA4,
    };
    std::vector<uint8_t> rom(280);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7 + 3);
    auto f = support::OpenBytes(image);
    ImageHeader h;
    ASSERT_TRUE(ReadImageHeader(f.get(), h));
    // The buffer is larger than the ROM, so the read must stop at the file's end by itself;
    // cutting it to the returned count makes the comparison below check the length too.
    std::vector<uint8_t> buf(512);
    buf.resize(static_cast<size_t>(
        ReadImageData(buf.data(), 512, f.get(), h.HeaderOffset, h.EncStart, h.EncEnd)));
    EXPECT_EQ(buf, rom);
    // The templates that the installation makes come out the same as before.
    EXPECT_EQ(BuildImage({"Qelo10", 0, rom, 8, 272}), image);
}

// One image and the size to sum it for. romBytes is what the image holds and romSize what the sum
// covers; either may be the larger. The length of sysInfo is the L of the case names, and equal
// borders leave the ROM plain.
struct SumCase {
    const char* name;
    std::vector<uint8_t> sysInfo;
    size_t romBytes;
    int32_t romSize;
    int32_t encStart, encEnd;
};

// Runs the linker's form on a fresh file and returns its sum, with the full result through out if
// wanted. It uses EXPECT because ASSERT needs a function that returns void.
uint16_t LinkerSum(const std::vector<uint8_t>& image, int32_t romSize,
                   SysInfoResult* out = nullptr) {
    auto f = support::OpenBytes(image);
    ImageHeader h;
    EXPECT_TRUE(ReadImageHeader(f.get(), h));
    SysInfoResult r;
    ComputeCheckSum(f.get(), h, r, romSize);
    // The linker's form must leave the file at the ROM's start again, whatever it read in between.
    EXPECT_EQ(std::ftell(f.get()), h.HeaderOffset);
    if (out) *out = r;
    return r.CheckSum;
}

// The checker's counterpart of LinkerSum, which also hands out the check sum stored in the image.
// It makes no demand on the file position afterwards.
uint16_t CheckerSum(const std::vector<uint8_t>& image, int32_t romSize,
                    uint16_t* stored = nullptr) {
    auto f = support::OpenBytes(image);
    ImageHeader h;
    EXPECT_TRUE(ReadImageHeader(f.get(), h));
    SysInfoResult r;
    // Preset so that a stored value which could not be read remains recognisable as 0xFFFF.
    uint16_t s = 0xFFFF;
    CheckerComputeCheckSum(f.get(), h, r, romSize, s);
    if (stored) *stored = s;
    return r.CheckSum;
}

// Both forms are held against a sum taken from the plain ROM, so they cannot pass by merely
// agreeing with each other. The ranges here avoid an L that falls inside a block; that case has
// its own test below.
TEST(CheckSum, BothFormsAgreeWithTheDefinition) {
    const SumCase cases[] = {
        {"image shorter than ROM: 0xFF fill", MakeSysInfo(16), 100, 0x8000, 0, 0},
        {"image exactly ROM size", MakeSysInfo(16), 0x400, 0x400, 0, 0},
        {"image longer than ROM size", MakeSysInfo(16), 3000, 0x400, 0, 0},
        {"enciphered range away from L", MakeSysInfo(44, 50), 600, 0x1000, 64, 256},
        {"ROM size below the block", MakeSysInfo(44), 600, 40, 0, 0},
        {"unknown level still summed", MakeSysInfo(20), 500, 0x800, 0, 0},
        {"L a multiple of 8 inside the range", MakeSysInfo(16), 600, 0x1000, 8, 512},
    };
    for (const auto& c : cases) {
        const auto rom = support::PatternRom(c.romBytes, c.sysInfo);
        const auto image = BuildImage({"Qelo10", 0, rom, c.encStart, c.encEnd});
        const uint16_t expected = ExpectedCheckSum(rom, static_cast<uint32_t>(c.romSize));
        EXPECT_EQ(LinkerSum(image, c.romSize), expected) << c.name;
        EXPECT_EQ(CheckerSum(image, c.romSize), expected) << c.name;
    }
}

// ROM bytes that the image lacks count as 0xFF up to the ROM size: 300 bytes summed for 0x1000
// equal the same bytes followed by 3796 of 0xFF.
TEST(CheckSum, ErasedFillDoesNotChangeTheSum) {
    const auto rom = support::PatternRom(300, MakeSysInfo(16));
    auto filled = rom;
    filled.resize(0x1000, 0xFF);
    EXPECT_EQ(LinkerSum(BuildImage({"Qelo10", 0, rom, 0, 0}), 0x1000),
              LinkerSum(BuildImage({"Qelo10", 0, filled, 0, 0}), 0x1000));
}

// A ROM size of 0xFFFFFF sums just the bytes present. One less, and 0xFFFFFE - 300 missing bytes
// count as 0xFF; their total is 0xD32E modulo 0x10000, not 0, so the sum must differ.
TEST(CheckSum, NoFillAboveFFFFFE) {
    const auto rom = support::PatternRom(300, MakeSysInfo(16));
    const auto image = BuildImage({"Qelo10", 0, rom, 0, 0});
    EXPECT_EQ(LinkerSum(image, 0xFFFFFF), ExpectedCheckSum(rom, static_cast<uint32_t>(rom.size())));
    EXPECT_NE(LinkerSum(image, 0xFFFFFE), ExpectedCheckSum(rom, static_cast<uint32_t>(rom.size())));
}

// The linker's form is tried at the border, where the ROM size equals L = 16, and the checker's at
// 0. The check sum is the byte sum's complement to 0x10000: bytes adding up to 100 would give
// 0xFF9C.
TEST(CheckSum, RomSizeAtOrBelowInfoLengthSumsOnlyTheFirstSixBytes) {
    auto rom = support::PatternRom(300, MakeSysInfo(16));
    uint32_t sum = 0;
    for (int i = 0; i < 6; ++i) sum += rom[i];
    EXPECT_EQ(LinkerSum(BuildImage({"Qelo10", 0, rom, 0, 0}), 16),
              static_cast<uint16_t>(0x10000 - sum));
    EXPECT_EQ(CheckerSum(BuildImage({"Qelo10", 0, rom, 0, 0}), 0),
              static_cast<uint16_t>(0x10000 - sum));
}

// The option's value counts in units of 100 kHz: 0x32 is 50, hence 5000000 Hz. In the last case
// the first word is 0xC00A; its two top bits do not count towards the length, which stays 20, and
// the level is reported as -1 because it is unknown.
TEST(CheckSum, LevelsAndFrequencyOption) {
    struct {
        const char* name;
        std::vector<uint8_t> info;
        int16_t level;
        uint16_t length;
        bool freq;
        int32_t hz;
    } cases[] = {
        {"level 2 with F0 32 CD", MakeSysInfo(44, 0x32), 2, 44, true, 5000000},
        {"level 2 without marker", MakeSysInfo(44), 2, 44, false, 0},
        {"level 1 never has the option", {}, 1, 16, false, 0},
        {"0x000A with bits 14-15 set", {0x0A, 0xC0}, -1, 20, false, 0},
    };
    // A level 1 block whose bytes at L - 14 look like an option.
    cases[2].info = MakeSysInfo(16);
    // With L = 16 the option would start at 16 - 14 = 2, so these three bytes copy the F0 32 CD of
    // the first case; the level alone must rule it out.
    cases[2].info[2] = 0xF0, cases[2].info[3] = 0x32, cases[2].info[4] = 0xCD;
    for (auto& c : cases) {
        // The block is laid over the start of the pattern, so the two bytes of the last case are
        // followed by pattern bytes.
        auto rom = support::PatternRom(200, c.info);
        SysInfoResult r;
        LinkerSum(BuildImage({"Qelo3k10", 0, rom, 0, 0}), 0x400, &r);
        EXPECT_EQ(r.Level, c.level) << c.name;
        EXPECT_EQ(r.InfoLength, c.length) << c.name;
        EXPECT_EQ(r.HasFreqAdj, c.freq ? 1 : 0) << c.name;
        // The frequency has a meaning only if the option was found, so it is left unchecked
        // otherwise.
        if (c.freq) {
            EXPECT_EQ(r.FreqHz, c.hz) << c.name;
        }
    }
}

TEST(CheckSum, CheckerFormStopsWhenLIsMisalignedInsideTheRange) {
    // L = 44 lies in the range [40, 400): the checker's read of 44 mod 8 = 4 bytes delivers
    // nothing, so the rest of the ROM counts as erased; the linker deciphers blocks off the grid
    // from L on, so the two forms disagree on such an image.
    auto rom = support::PatternRom(600, MakeSysInfo(44));
    const auto image = BuildImage({"Qelo10", 0, rom, 40, 400});
    // Holds the 44 bytes before L and nothing more, so that the expected sum counts the other 4052
    // bytes of 0x1000 as 0xFF.
    std::vector<uint8_t> erasedAfterL(rom.begin(), rom.begin() + 44);
    EXPECT_EQ(CheckerSum(image, 0x1000), ExpectedCheckSum(erasedAfterL, 0x1000));
    EXPECT_NE(LinkerSum(image, 0x1000), CheckerSum(image, 0x1000));
}

TEST(CheckSum, CheckerReadsStoredValueRawOrKeepsFFFF) {
    auto rom = support::PatternRom(200, MakeSysInfo(16));
    // The stored check sum takes the last two bytes of the block, L - 2 and L - 1, low byte first:
    // 0x34, 0x12 reads as 0x1234.
    rom[14] = 0x34, rom[15] = 0x12;
    uint16_t stored = 0;
    CheckerSum(BuildImage({"Qelo10", 0, rom, 0, 0}), 0x400, &stored);
    EXPECT_EQ(stored, 0x1234);
    // Ten bytes end before offset 14, so there is no stored value to read. The variable still
    // holds 0x1234 from the first call, so the 0xFFFF must come from this one.
    rom.resize(10);
    CheckerSum(BuildImage({"Qelo10", 0, rom, 0, 0}), 0x400, &stored);
    EXPECT_EQ(stored, 0xFFFF);
}

// A read that fails anywhere in the summed ROM fails the check sum, in both forms, with the
// reason in errno: taking the failure for the end of the image would sum erased bytes instead.
TEST(CheckSum, AReadErrorFailsBothForms) {
    // The ROM size summed below, 0x1000, exceeds the 3000 bytes present, so both forms have to
    // read to the end and meet each failing offset. With L = 44 the option stands at 30 and the
    // stored sum at 42.
    const auto image =
        BuildImage({"Qelo10", 0, support::PatternRom(3000, MakeSysInfo(44, 123)), 48, 1048});
    const size_t rom = 38;  // header and header text
    const struct {
        const char* name;
        size_t failAt;
    } cases[] = {
        {"in the System Information block", rom + 4}, {"in the frequency record", rom + 30},
        {"at the stored check sum", rom + 42},        {"in the enciphered range", rom + 100},
        {"after the enciphered range", rom + 2000},
    };
    for (const auto& c : cases) {
        for (const bool checkerForm : {false, true}) {
            // Each form gets its own file, since a failed read leaves the stream in an error
            // state.
            auto f = support::BytesFailingFrom(image, c.failAt);
            ImageHeader header;
            ASSERT_TRUE(ReadImageHeader(f.get(), header));
            SysInfoResult result;
            uint16_t stored = 0xFFFF;
            // Cleared so that an EIO found afterwards comes from this call and not from the case
            // before.
            errno = 0;
            const int ok = checkerForm
                               ? CheckerComputeCheckSum(f.get(), header, result, 0x1000, stored)
                               : ComputeCheckSum(f.get(), header, result, 0x1000);
            EXPECT_EQ(ok, 0) << c.name << (checkerForm ? ", checker" : ", linker");
            EXPECT_EQ(errno, EIO) << c.name << (checkerForm ? ", checker" : ", linker");
        }
    }
    // The same image read to its end sums as before.
    auto whole = support::BytesFailingFrom(image, image.size() + 1);
    ImageHeader header;
    ASSERT_TRUE(ReadImageHeader(whole.get(), header));
    SysInfoResult result;
    EXPECT_EQ(ComputeCheckSum(whole.get(), header, result, 0x1000), 1);
}

}  // namespace
}  // namespace qelo::test
