// The project editor's plain functions: wave headers, encoded sizes, the memory estimate and the
// texts of sound rows and item lists.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "imagetools/builder/wave_file.h"
#include "platform/testsupport/temp_dir.h"
#include "platform/unique_fd.h"
#include "soundproject/project/memory_estimate.h"
#include "soundproject/project/sound_entry.h"
#include "soundproject/project/sound_sizes.h"
#include "soundproject/project/wave_header.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The stream is a temporary that ends with its statement, so the bytes are flushed and the file is
// closed before the path goes to a reader.
std::string WriteBytes(const qelo::support::TempDir& dir, const std::string& name,
                       const Bytes& bytes) {
    const std::string path = dir / (name + ".wav");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
}

// Fills the data with 0x80, the middle level of unsigned 8-bit samples; the tests look at the
// header and the number of data bytes, not at the samples.
Bytes Wave(qelo::support::WaveLayout layout, std::size_t dataSize) {
    return qelo::support::WaveBytes(layout, Bytes(dataSize, 0x80));
}

// A wave whose format chunk has 18 bytes (cbSize 0), so that the data chunk starts at byte 38.
Bytes WaveWithLongFormat(std::uint32_t rate, std::uint32_t dataSize) {
    Bytes out;
    // Appends the low n bytes of v, lowest byte first, as RIFF stores its numbers: put(18, 4)
    // gives 18, 0, 0, 0.
    auto put = [&out](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own 8 bytes and counts the WAVE tag (4), the format chunk (8 +
    // 18 = 26), the data chunk's head (8) and the samples. For 700 samples that is 738.
    put(4 + 26 + 8 + dataSize, 4);
    tag("WAVE");
    tag("fmt ");
    put(18, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate, 4);
    put(1, 2);
    put(8, 2);
    put(0, 2);
    tag("data");
    put(dataSize, 4);
    out.insert(out.end(), dataSize, 0x80);
    return out;
}

// Runs the three readers over the same files, because they judge independently: a stereo file
// fails one header byte yet still gives its rate and data size. The failed column counts single
// bytes, not fields.
TEST(WaveHeaderTest, AcceptanceTestCountsFailedBytesAndReadsRateAndDataSize) {
    using qelo::support::WaveLayout;
    const qelo::support::TempDir dir;
    struct Case {
        const char* name;
        Bytes bytes;
        int failed;
        std::uint32_t rate;
        std::uint32_t dataSize;
    };
    // Each layout departs from the default in what its row is about. The float layout changes both
    // the format code (byte 20) and the sample width (byte 34), hence its two failures.
    WaveLayout cd;
    cd.rate = 44100;
    WaveLayout listed;
    listed.listChunkBeforeData = true;
    WaveLayout stereo;
    stereo.channels = 2;
    WaveLayout wide;
    wide.bits = 16;
    WaveLayout real;
    real.formatCode = 3;
    real.bits = 32;
    const Bytes canonical = Wave({}, 8000);
    // One wrong byte in each of the three tags, RIFF, WAVE and "fmt ", so the count must be 3; a
    // check that stopped at the first mismatch would give 1.
    Bytes badTags = canonical;
    badTags[0] = 'r';
    badTags[11] = 'e';
    badTags[15] = '_';
    // Plain text has no match among the tested bytes. Its rate is four times 'x' (0x78), and the
    // chunk length read at byte 16 is just as large, so the walk jumps past the end and finds no
    // data.
    const Bytes text(200, 'x');
    const std::vector<Case> cases = {
        {"canonical", canonical, 0, 8000, 8000},
        {"rate44100", Wave(cd, 3), 0, 44100, 3},
        // The data chunk is found behind other chunks and after a longer format chunk.
        {"listchunk", Wave(listed, 500), 0, 8000, 500},
        {"fmt18", WaveWithLongFormat(11025, 700), 0, 11025, 700},
        {"stereo", Wave(stereo, 100), 1, 8000, 100},
        {"bits16", Wave(wide, 100), 1, 8000, 100},
        {"float", Wave(real, 100), 2, 8000, 100},
        {"badtags", badTags, 3, 8000, 8000},
        {"text", text, 18, 0x78787878, 0},
        // Too short for the test at byte 35: refused whatever its bytes say.
        {"short35", Bytes(canonical.begin(), canonical.begin() + 35), 18, 8000, 0},
        // A data chunk that claims more than the file holds counts what is there.
        {"truncated", Bytes(canonical.begin(), canonical.begin() + 144), 0, 8000, 100},
        {"nodata", Bytes(canonical.begin(), canonical.begin() + 36), 0, 8000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteBytes(dir, c.name, c.bytes);
        EXPECT_EQ(CheckWavHeader(path), c.failed);
        EXPECT_EQ(ReadWavSampleRate(path), c.rate);
        EXPECT_EQ(ReadWavDataSize(path), c.dataSize);
    }
    const std::string missing = dir / "no such wave.wav";
    EXPECT_EQ(CheckWavHeader(missing), 18);
    EXPECT_EQ(ReadWavSampleRate(missing), 0u);
    EXPECT_EQ(ReadWavDataSize(missing), 0u);
}

// Only a regular file is a wave: a FIFO would block the window until someone writes to it. This
// one holds a good header, so that a reader that opens it finds a wave instead of hanging.
TEST(WaveHeaderTest, FifoIsNoWave) {
    const qelo::support::TempDir dir;
    const std::string fifo = dir / "wave_header_fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening the FIFO for both reading and writing succeeds without a partner. The holder must
    // stay open until the check is done, since a FIFO drops its buffered bytes once nobody has it
    // open.
    const qelo::platform::UniqueFd holder(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(holder);
    const Bytes head = Wave({}, 8000);
    // 36 bytes are exactly what the header check reads, so a reader that took the FIFO for a file
    // would report 0 failures instead of 18.
    ASSERT_EQ(::write(holder.get(), head.data(), 36), 36);
    EXPECT_EQ(CheckWavHeader(fifo), 18);
}

// Flipping one bit makes a byte differ from its canonical value, so a tested offset gives exactly
// one failure and the others none. The untested ones are the sizes, the rate, the byte rate, the
// block align and the data chunk's head.
TEST(WaveHeaderTest, EachOfTheEighteenBytesIsTested) {
    const Bytes canonical = Wave({}, 10);
    const std::size_t tested[] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 34, 35};
    for (std::size_t i = 0; i < 44; ++i) {
        Bytes b = canonical;
        b[i] ^= 0x40;
        const bool isTested =
            std::find(std::begin(tested), std::end(tested), i) != std::end(tested);
        EXPECT_EQ(CheckWavHeaderBytes(b.data(), b.size()), isTested ? 1 : 0) << "byte " << i;
    }
}

TEST(SoundSizeTest, EncodedSizesFollowTheType) {
    struct Case {
        std::uint32_t n;
        std::uint32_t adpcm, ulaw;
    };
    // For 8000, d = 1000 gives 4004, and c = 5005 is no multiple of 9, so it becomes 5014. 64
    // gives c = 45, which stays; 72 gives c = 50 and so 59. 7 equals 0 because the division drops
    // the remainder. The last row shows that the largest n still fits 32 bits.
    const Case cases[] = {{8000, 4004, 5014},
                          {64, 36, 45},
                          {72, 40, 59},
                          {0, 4, 14},
                          {7, 4, 14},
                          {16, 12, 24},
                          {0xFFFFFFFFu, 0x7FFFFFFCu + 4, 2684354560u + 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(EncodedSize(kPcmType, c.n), c.n);
        EXPECT_EQ(EncodedSize(kAdpcmType, c.n), c.adpcm);
        EXPECT_EQ(EncodedSize(kUlawType, c.n), c.ulaw);
        EXPECT_EQ(EncodedSize(kMuteType, c.n), 0u);
    }
}

TEST(MemoryEstimateTest, FollowsTheFormula) {
    struct Case {
        const char* name;
        std::string offsetText;
        std::vector<std::string> sizes;
        std::vector<std::string> items;
        std::int64_t expected;
    };
    const std::vector<std::string> noSizes;
    // The expected figures break down as the offset read as hex (600 is 1536), 48 more, the sizes,
    // and for each group 4 plus 8 per item, where an empty group counts as one item. The second
    // row is 1584 + 3500 + 4 + 3 * 8 = 5112. Offset texts that are not plain hex count as 600, and
    // size texts that are not plain numbers add nothing.
    const std::vector<Case> cases = {
        {"one empty group", "600", noSizes, {""}, 1596},
        {"two sounds, three items", "600", {"1000", "2500", "", ""}, {"I00011I00021I00011"}, 5112},
        {"eight empty groups", "600", noSizes, std::vector<std::string>(8, ""), 1584 + 96},
        {"offset 1000", "1000", noSizes, {""}, 4096 + 60},
        {"offset not hex", "60G", noSizes, {""}, 1596},
        {"offset with prefix", "0x600", noSizes, {""}, 1596},
        {"offset empty", "", noSizes, {""}, 1596},
        {"offset lower case", "a00", noSizes, {""}, 2560 + 60},
        {"mute and junk sizes", "600", {"0", "--", "12x", "-5"}, {""}, 1596},
        // A part item is cut off; 32-bit sizes add up without wrapping.
        {"partial item", "600", noSizes, {"I00011I00"}, 1584 + 4 + 8},
        {"huge sizes", "600", {"4294967295", "4294967295"}, {}, 1584 + 2 * 4294967295ll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemoryEstimate(ModeOffset(c.offsetText), c.sizes, c.items), c.expected);
    }
}

TEST(MemoryEstimateTest, LabelAndGate) {
    struct Case {
        std::int64_t e, rom;
        const char* text;
        bool fits;
    };
    // The percentage is cut, not rounded: 65520 of 65536 is 99.97 and shows 99. An estimate fits
    // only when more than 16 bytes remain, so 65519 is the largest that fits 65536. The last row
    // needs 64-bit arithmetic.
    const Case cases[] = {
        {1596, 65536, "Memory Usage: 2%", true},
        {65520, 65536, "Memory Usage: 99%", false},  // E + 16 = R
        {65519, 65536, "Memory Usage: 99%", true},   // E + 17 = R
        {1596, 1000, "Memory Usage: 159%", false},
        {1596, 1, "Memory Usage: 159600%", false},
        {9000000000ll, 65536, "Memory Usage: 13732910%", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MemoryUsageText(c.e, c.rom), c.text);
        EXPECT_EQ(EstimateFits(c.e, c.rom), c.fits);
    }
}

TEST(SoundEntryTest, MuteTimeParse) {
    struct Case {
        const char* text;
        int value;  // 0: refused
    };
    // Accepted texts are decimal digits alone with a value from 1 to 60000. Leading zeros do not
    // count towards a length limit, and a number too long for an integer is refused rather than
    // wrapped.
    const Case cases[] = {{"1", 1},
                          {"60000", 60000},
                          {"0100", 100},
                          {"0", 0},
                          {"60001", 0},
                          {"-5", 0},
                          {"+5", 0},
                          {"", 0},
                          {" 5", 0},
                          {"5 ", 0},
                          {"$10", 0},
                          {"0x10", 0},
                          {"abc", 0},
                          {"1e3", 0},
                          {"99999999999999999999", 0},
                          {"000000000000000000000007", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = ParseMuteTime(c.text);
        EXPECT_EQ(v.value_or(0), c.value);
    }
}

TEST(SoundEntryTest, IdsMutesItemsAndPaths) {
    EXPECT_EQ(SoundIdText(1), "I0001");
    EXPECT_EQ(SoundIdText(9999), "I9999");
    EXPECT_EQ(SoundIdNumber("I0000"), 0);
    EXPECT_EQ(SoundIdNumber("I0420"), 420);
    EXPECT_EQ(SoundIdNumber(""), 0);

    // The time is carried as text, so the leading zero of 0100 survives in both the name and the
    // path.
    EXPECT_EQ(MuteFileName("0100"), "Mute: 0100 mS");
    EXPECT_EQ(MuteFilePath("0100"), "*Mute0100");
    EXPECT_EQ(MuteTimeText("Mute: 250 mS"), "250");
    EXPECT_EQ(MuteTimeText(""), "");
    // The mark counts only at the start of the path; a real file whose name contains it is not a
    // mute.
    EXPECT_TRUE(IsMutePath("*Mute250"));
    EXPECT_FALSE(IsMutePath("/snd/*Mute.wav"));

    // An item is six characters, the five of the sound id and one digit more. Removal goes by the
    // id, so both I00011 and I00010 disappear, and the order of the others stays.
    EXPECT_EQ(WithoutSound("I00011I00020I00010I00031", "I0001"), "I00020I00031");
    EXPECT_EQ(WithoutSound("I00011I00011", "I0001"), "");
    // 14 characters hold two whole items; the two left over are not counted.
    EXPECT_EQ(ItemCount("I00011I00020I0"), 2u);

    // Spaces and letters beyond ASCII pass, while a double quote, a line break or a tab makes the
    // path unfit.
    EXPECT_TRUE(IsScriptSafePath("/home/u/my sounds/ä.wav"));
    EXPECT_FALSE(IsScriptSafePath("/home/u/a\"b.wav"));
    EXPECT_FALSE(IsScriptSafePath("/home/u/a\nb.wav"));
    EXPECT_FALSE(IsScriptSafePath("/home/u/a\tb.wav"));
}

}  // namespace
