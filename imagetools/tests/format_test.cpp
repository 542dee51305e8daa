#include <gtest/gtest.h>

#include "imagetools/format/block_cipher.h"
#include "imagetools/tests/image_fixture.h"

namespace qelo::test {
namespace {

using support::BuildImage;
using support::ExpectedCheckSum;
using support::ImageLayout;
using support::MakeSysInfo;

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

TEST(ReadImageHeader, RefusesShortFileAndWrongMagic) {
    ImageHeader h;
    auto image = BuildImage({"Qelo10", 0, std::vector<uint8_t>(16, 0), 0, 0});
    auto shortFile = OpenBytes({image.begin(), image.begin() + 31});
    EXPECT_FALSE(ReadImageHeader(shortFile.get(), h));
    image[3] = 'O';
    EXPECT_FALSE(ReadImageHeader(OpenBytes(image).get(), h));
}

TEST(ReadImageHeader, DecodesFieldsAndStandsAtRomStart) {
    auto f = OpenBytes(BuildImage({"Qelo3k10", 48, std::vector<uint8_t>(64, 1), 16, 40}));
    ImageHeader h;
    ASSERT_TRUE(ReadImageHeader(f.get(), h));
    EXPECT_EQ(h.HeaderOffset, 48);
    EXPECT_EQ(h.EncStart, 16);
    EXPECT_EQ(h.EncEnd, 40);
    EXPECT_EQ(std::ftell(f.get()), 48);
}

// An image whose ROM [64, 128) is enciphered, read through many windows.
class EncipheredRead : public ::testing::Test {
  protected:
    void SetUp() override {
        rom_ = PatternRom(256, MakeSysInfo(16));
        file_ = OpenBytes(BuildImage({"Qelo10", 0, rom_, 64, 128}));
        ASSERT_TRUE(ReadImageHeader(file_.get(), header_));
    }
    std::vector<uint8_t> Read(int32_t start, int count, int* delivered,
                              int32_t* startOut = nullptr) {
        std::fseek(file_.get(), header_.HeaderOffset + start, SEEK_SET);
        std::vector<uint8_t> buf(static_cast<size_t>(count), 0xEE);
        *delivered = ReadImageData(buf.data(), count, file_.get(), header_.HeaderOffset,
                                   header_.EncStart, header_.EncEnd, startOut);
        buf.resize(static_cast<size_t>(std::max(*delivered, 0)));
        return buf;
    }
    std::vector<uint8_t> rom_;
    FilePtr file_{nullptr, &std::fclose};
    ImageHeader header_{};
};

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
        EXPECT_EQ(
            got, std::vector<uint8_t>(rom_.begin() + c.start, rom_.begin() + c.start + c.delivered))
            << "start " << c.start;
    }
}

TEST(ReadImageData, FileEndingInsideTheRangeStopsAtTheShortBlock) {
    auto rom = PatternRom(256, MakeSysInfo(16));
    auto image = BuildImage({"Qelo10", 0, rom, 64, 128});
    const size_t romStart = image.size() - rom.size();
    image.resize(romStart + 83);  // 3 bytes into the block at 80
    auto f = OpenBytes(image);
    ImageHeader h;
    ASSERT_TRUE(ReadImageHeader(f.get(), h));
    std::vector<uint8_t> buf(256);
    EXPECT_EQ(ReadImageData(buf.data(), 256, f.get(), h.HeaderOffset, h.EncStart, h.EncEnd), 83);
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 80, buf.begin()));
}

TEST_F(EncipheredRead, ReportsStartEvenWhenDeliveringNothing) {
    int delivered = -1;
    int32_t start = -1;
    Read(300, 8, &delivered, &start);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(start, 300);
}

TEST(ReadImageData, RangeNotMultipleOfEightDeliversNothing) {
    auto rom = PatternRom(64, MakeSysInfo(16));
    auto f = OpenBytes(BuildImage({"Qelo10", 0, rom, 8, 15}));
    ImageHeader h;
    ASSERT_TRUE(ReadImageHeader(f.get(), h));
    uint8_t buf[16];
    EXPECT_EQ(ReadImageData(buf, 16, f.get(), h.HeaderOffset, h.EncStart, h.EncEnd), 0);
}

TEST(ReadImageData, EmptyRangeReadsPlain) {
    auto rom = PatternRom(64, MakeSysInfo(16));
    auto f = OpenBytes(BuildImage({"Qelo10", 0, rom, 24, 24}));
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
    support::EncryptImageBlock(block, 0x1008);
    uint8_t copy[8];
    std::copy(block, block + 8, copy);
    DecryptImageBlock(copy, out, 0x1008);
    EXPECT_TRUE(std::equal(out, out + 8, plain));
    std::copy(block, block + 8, copy);
    DecryptImageBlock(copy, out, 0x1010);
    EXPECT_FALSE(std::equal(out, out + 8, plain));
}

struct SumCase {
    const char* name;
    std::vector<uint8_t> sysInfo;
    size_t romBytes;
    int32_t romSize;
    int32_t encStart, encEnd;
};

uint16_t LinkerSum(const std::vector<uint8_t>& image, int32_t romSize,
                   SysInfoResult* out = nullptr) {
    auto f = OpenBytes(image);
    ImageHeader h;
    EXPECT_TRUE(ReadImageHeader(f.get(), h));
    SysInfoResult r;
    ComputeCheckSum(f.get(), h, r, romSize);
    EXPECT_EQ(std::ftell(f.get()), h.HeaderOffset);
    if (out) *out = r;
    return r.CheckSum;
}

uint16_t CheckerSum(const std::vector<uint8_t>& image, int32_t romSize,
                    uint16_t* stored = nullptr) {
    auto f = OpenBytes(image);
    ImageHeader h;
    EXPECT_TRUE(ReadImageHeader(f.get(), h));
    SysInfoResult r;
    uint16_t s = 0xFFFF;
    CheckerComputeCheckSum(f.get(), h, r, romSize, s);
    if (stored) *stored = s;
    return r.CheckSum;
}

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
        const auto rom = PatternRom(c.romBytes, c.sysInfo);
        const auto image = BuildImage({"Qelo10", 0, rom, c.encStart, c.encEnd});
        const uint16_t expected = ExpectedCheckSum(rom, static_cast<uint32_t>(c.romSize));
        EXPECT_EQ(LinkerSum(image, c.romSize), expected) << c.name;
        EXPECT_EQ(CheckerSum(image, c.romSize), expected) << c.name;
    }
}

TEST(CheckSum, ErasedFillDoesNotChangeTheSum) {
    const auto rom = PatternRom(300, MakeSysInfo(16));
    auto filled = rom;
    filled.resize(0x1000, 0xFF);
    EXPECT_EQ(LinkerSum(BuildImage({"Qelo10", 0, rom, 0, 0}), 0x1000),
              LinkerSum(BuildImage({"Qelo10", 0, filled, 0, 0}), 0x1000));
}

TEST(CheckSum, NoFillAboveFFFFFE) {
    const auto rom = PatternRom(300, MakeSysInfo(16));
    const auto image = BuildImage({"Qelo10", 0, rom, 0, 0});
    EXPECT_EQ(LinkerSum(image, 0xFFFFFF), ExpectedCheckSum(rom, static_cast<uint32_t>(rom.size())));
    EXPECT_NE(LinkerSum(image, 0xFFFFFE), ExpectedCheckSum(rom, static_cast<uint32_t>(rom.size())));
}

TEST(CheckSum, RomSizeAtOrBelowInfoLengthSumsOnlyTheFirstSixBytes) {
    auto rom = PatternRom(300, MakeSysInfo(16));
    uint32_t sum = 0;
    for (int i = 0; i < 6; ++i) sum += rom[i];
    EXPECT_EQ(LinkerSum(BuildImage({"Qelo10", 0, rom, 0, 0}), 16),
              static_cast<uint16_t>(0x10000 - sum));
    EXPECT_EQ(CheckerSum(BuildImage({"Qelo10", 0, rom, 0, 0}), 0),
              static_cast<uint16_t>(0x10000 - sum));
}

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
    cases[2].info[2] = 0xF0, cases[2].info[3] = 0x32, cases[2].info[4] = 0xCD;
    for (auto& c : cases) {
        auto rom = PatternRom(200, c.info);
        SysInfoResult r;
        LinkerSum(BuildImage({"Qelo3k10", 0, rom, 0, 0}), 0x400, &r);
        EXPECT_EQ(r.Level, c.level) << c.name;
        EXPECT_EQ(r.InfoLength, c.length) << c.name;
        EXPECT_EQ(r.HasFreqAdj, c.freq ? 1 : 0) << c.name;
        if (c.freq) {
            EXPECT_EQ(r.FreqHz, c.hz) << c.name;
        }
    }
}

TEST(CheckSum, CheckerFormStopsWhenLIsMisalignedInsideTheRange) {
    // L = 44 lies in the range [40, 400): the checker's read of 44 mod 8 = 4 bytes delivers
    // nothing, so the rest of the ROM counts as erased; the linker deciphers blocks off the grid
    // from L on, so the two forms disagree on such an image.
    auto rom = PatternRom(600, MakeSysInfo(44));
    const auto image = BuildImage({"Qelo10", 0, rom, 40, 400});
    std::vector<uint8_t> erasedAfterL(rom.begin(), rom.begin() + 44);
    EXPECT_EQ(CheckerSum(image, 0x1000), ExpectedCheckSum(erasedAfterL, 0x1000));
    EXPECT_NE(LinkerSum(image, 0x1000), CheckerSum(image, 0x1000));
}

TEST(CheckSum, CheckerReadsStoredValueRawOrKeepsFFFF) {
    auto rom = PatternRom(200, MakeSysInfo(16));
    rom[14] = 0x34, rom[15] = 0x12;
    uint16_t stored = 0;
    CheckerSum(BuildImage({"Qelo10", 0, rom, 0, 0}), 0x400, &stored);
    EXPECT_EQ(stored, 0x1234);
    rom.resize(10);
    CheckerSum(BuildImage({"Qelo10", 0, rom, 0, 0}), 0x400, &stored);
    EXPECT_EQ(stored, 0xFFFF);
}

}  // namespace
}  // namespace qelo::test
