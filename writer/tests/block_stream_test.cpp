/*
 * Runs block streams against a simulated writer and checks both their results and the traffic it
 * recorded. Open starts the device and selects the chip, then notes how much was recorded so far,
 * so a test can look at its own reports alone. Tests set or inspect the chip's bytes directly
 * through device->Chip() and measure waits with link->NowMs(). A stream moves the chip's address
 * counter and the image's file position, so a second pass over the same range must first put back
 * whichever of them it uses.
 */
#include "writer/streams/block_stream.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imagetools/testsupport/image_fixture.h"
#include "writer/testsupport/sim_fixture.h"

namespace qelo::writer::testing {
namespace {

using support::FilePtr;
using support::OpenBytes;
using support::PatternRom;
using writersim::FaultKind;

class StreamTest : public support::SimWriterTest {
  protected:
    // A 3K chip of 32 KiB, selected with the address counter at 0.
    void Open(bool syncMode = false, int askedStages = 0) {
        options.chip = "Qelo3k10";
        // Start reads options, so a test changes them before it calls Open. gtest's ASSERT macros
        // return without a value, which is why Open is void and hands its results over in members.
        ASSERT_TRUE(Start(syncMode, askedStages));
        SelectInserted();
        // Taken after the pipe negotiation and the chip selection, so the probes and commands of
        // both lie before the marks and are not counted as reports of the stream under test.
        mark = Record().writes.size();
        readMark = Record().readTimeouts.size();
    }

    // An image of rom with [encStart, encEnd) enciphered, opened and positioned at ROM address 0.
    FilePtr Image(const std::vector<uint8_t>& rom, int32_t encStart = 0, int32_t encEnd = 0) {
        support::ImageLayout layout;
        layout.headerText = "Qelo3k10 test image";
        layout.rom = rom;
        layout.encStart = encStart;
        layout.encEnd = encEnd;
        FilePtr f = OpenBytes(support::BuildImage(layout));
        ImageHeader header{};
        // EXPECT rather than ASSERT, because a function that returns a value cannot use gtest's
        // ASSERT macros.
        EXPECT_TRUE(ReadImageHeader(f.get(), header));
        // ReadImageChunk works from this header, so it must be set again for each new image;
        // otherwise the offset and enciphered range of the image before would be applied.
        streams->SetImageHeader(header);
        headerOffset = header.HeaderOffset;
        return f;
    }

    // RunStream uses first only for the range's length and the progress line. Where the bytes go
    // on the chip depends on the address counter, which stands after the last byte moved until it
    // is reset.
    void Rewind() { commands->ResetAddress(); }

    // Index in Record().writes of the first report that belongs to the test itself; readMark is
    // the same for Record().readTimeouts.
    size_t mark = 0;
    size_t readMark = 0;
    // File offset of ROM address 0 in the image made last; a test seeks to it to read that image a
    // second time.
    int headerOffset = 0;
};

TEST_F(StreamTest, HundredBytesWithSixtyFourStages) {
    Open();
    ASSERT_EQ(transport->GetPipeStages(), 64);
    const auto data = PatternRom(100, {});
    int first = 0, last = 99;
    ASSERT_TRUE(streams->ProgramFromMemory(data.data(), first, last));
    // The depth is 64, but 100 bytes fill only three reports (48 + 48 + 4), so the fill stops
    // there with three in flight. The first OpStreamEnd pushes out their last reply; OpWriteEnd
    // and the second OpStreamEnd are the closing pair that only a stream run with OpWriteBlock
    // sends.
    EXPECT_EQ(Record().Ops(mark), (std::vector<uint8_t>{OpWriteBlock, OpWriteBlock, OpWriteBlock,
                                                        OpStreamEnd, OpWriteEnd, OpStreamEnd}));
    EXPECT_EQ(Record().writes[mark][PayloadCount], 48);
    EXPECT_EQ(Record().writes[mark + 2][PayloadCount], 4);
    EXPECT_EQ(Record().writes[mark + 3][PayloadCount], 1);
    // One dropped reply, three drained, then the two closing replies of 500 ms.
    EXPECT_EQ(std::vector<int>(Record().readTimeouts.begin() + static_cast<long>(readMark),
                               Record().readTimeouts.end()),
              (std::vector<int>{3000, 3000, 3000, 3000, 500, 500}));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), device->Chip().begin()));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 99);
}

TEST_F(StreamTest, OneStageAnswersEachReportWithTheOneBefore) {
    Open(false, 1);
    device->Chip() = PatternRom(device->Chip().size(), {});
    std::vector<uint8_t> buffer(100);
    int first = 0, last = 99;
    ASSERT_TRUE(streams->ReadToMemory(buffer.data(), first, last));
    // With one stage the fill sends one report and drops its reply, which answers nothing of this
    // stream. The other two reports and the end marker then bring back the data of reports one,
    // two and three, which makes four write and read pairs for 100 bytes.
    EXPECT_EQ(Record().Ops(mark),
              (std::vector<uint8_t>{OpReadBlock, OpReadBlock, OpReadBlock, OpStreamEnd}));
    // Each report after the first is followed by its one reply; the end marker by the last.
    EXPECT_EQ(Record().events.substr(Record().events.size() - 8), "WRWRWRWR");
    EXPECT_EQ(buffer, PatternRom(100, {}));
}

TEST_F(StreamTest, SyncModeStreamsOneReportAtATime) {
    Open(true);
    const auto data = PatternRom(500, {});
    int first = 0, last = 499;
    ASSERT_TRUE(streams->ProgramFromMemory(data.data(), first, last));
    // Programming left the address counter at 500; without the reset the read would start there
    // and not return the bytes just written.
    Rewind();
    std::vector<uint8_t> back(500);
    ASSERT_TRUE(streams->ReadToMemory(back.data(), first, last));
    EXPECT_EQ(back, data);
}

TEST_F(StreamTest, ProgressLinesAfterTheFill) {
    Open();
    std::vector<uint8_t> buffer(8192);
    int first = 0, last = 8191;
    ASSERT_TRUE(streams->ReadToMemory(buffer.data(), first, last));
    // Nothing for the first 64 x 48 bytes, then one line past each multiple of 1024.
    std::string expected;
    // Two spinner characters run in opposite directions: i counts up and 4 - i counts down. The
    // mask with 7 keeps both inside the eight characters, also once 4 - i would turn negative.
    const char* spin = "|/-\\|/-\\";
    int i = 0;
    // A line appears when sent % 1024 is below 48. After the fill at 3072 the next sum is 3120,
    // with remainder 48, so it prints nothing; 4128 is 86 x 48 with remainder 32 and prints. The
    // last chunk holds 32 bytes, from 8160 to 8192, remainder 0.
    for (int at : {4128, 5136, 6144, 7200, 8192}) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "\r[%c%c] Address Counter = %06X -> 001FFF(hex) < In Progress >.",
                      spin[i & 7], spin[(4 - i) & 7], at);
        expected += line;
        ++i;
    }
    EXPECT_EQ(output.Text(), expected);
}

TEST_F(StreamTest, ImageRoundTripWithEncipheredRange) {
    Open();
    const auto rom = PatternRom(4096, support::MakeSysInfo(16));
    FilePtr image = Image(rom, 64, 1024);
    int first = 0, last = 4095;
    ASSERT_TRUE(streams->ProgramFromImage(image.get(), nullptr, OpWriteBlock, first, last, false));
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), device->Chip().begin()));

    Rewind();
    // The program stream has read the image up to its end. CompareChunk insists that the image's
    // ROM address equals comparePosition_, so the file must be back at address 0 just as the chip
    // is.
    std::fseek(image.get(), headerOffset, SEEK_SET);
    // Neither start value can be a correct result, so the checks below also show that
    // ReadAndCompare sets both outputs itself.
    float ratio = -1;
    int errors = -1;
    // Flag 1 is CmpSkipOptionBytes: with a length of 16, addresses 6 and 7 are left out of the
    // comparison.
    ASSERT_TRUE(streams->ReadAndCompare(image.get(), first, last, ratio, errors, 1, 16));
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(ratio, 100.0f);
    EXPECT_EQ(streams->ComparePosition(), 4096);
}

TEST_F(StreamTest, CopyStreamRebuildsTheProgrammedBytes) {
    Open();
    const auto rom = PatternRom(1000, {});
    FilePtr image = Image(rom, 0, 512);
    FilePtr copy(std::tmpfile(), &std::fclose);
    int first = 0, last = 999;
    ASSERT_TRUE(
        streams->ProgramFromImage(image.get(), copy.get(), OpWriteBlock, first, last, false));
    // One byte more than the image holds, so a copy that is too long shows up as a different size
    // instead of being cut off unnoticed.
    std::vector<uint8_t> copied(1001);
    std::rewind(copy.get());
    copied.resize(std::fread(copied.data(), 1, copied.size(), copy.get()));
    EXPECT_EQ(copied, rom);
}

TEST_F(StreamTest, SlaveMarkerAtAddressEight) {
    Open();
    const auto rom = PatternRom(200, {});
    FilePtr image = Image(rom);
    int first = 0, last = 199;
    ASSERT_TRUE(streams->ProgramFromImage(image.get(), nullptr, OpWriteBlock, first, last, true));
    // The marker is put into the report on its way to the chip: address 8 lies in the first
    // report, at data byte 8. The two neighbours checked below must still hold the image's bytes.
    EXPECT_EQ(Record().writes[mark][PayloadData + 8], SlaveMarker);
    EXPECT_EQ(device->Chip()[8], SlaveMarker);
    EXPECT_EQ(device->Chip()[7], rom[7]);
    EXPECT_EQ(device->Chip()[9], rom[9]);
}

TEST_F(StreamTest, PassRatioOfThreeErrorsIn32K) {
    Open();
    // Without an image the chip is compared with 0xFF, and flags of 0 leave no address out. A byte
    // counts as one error however many of its bits differ: 0x00 counts the same as 0x7F or 0xFE.
    device->Chip()[100] = 0x00;
    device->Chip()[20000] = 0x7F;
    device->Chip()[32767] = 0xFE;
    int first = 0, last = 32767;
    float ratio = 0;
    int errors = 0;
    ASSERT_TRUE(streams->ReadAndCompare(nullptr, first, last, ratio, errors, 0, 0));
    EXPECT_EQ(errors, 3);
    // 32765 good bytes out of 32768 give 100 x 32765 / 32768 = 99.990845 as a float.
    EXPECT_EQ(ratio, 99.990845f);
}

// CompareChunk over the first 16 bytes (L = 16), the image holding image[] and the chip chip[].
struct CompareCase {
    const char* name;
    // CompareFlag bits written as plain numbers: 1 skips the option bytes, 2 accepts the marker or
    // blank, 4 requires the marker, 8 skips L-11. They can be added, so 6 is both marker rules at
    // once.
    int flags;
    int position;  // the one byte that differs from 0x11
    uint8_t imageByte;
    uint8_t chipByte;
    int errors;
};

TEST_F(StreamTest, CompareFlags) {
    Open();
    // With L = 16 the special addresses are 5 (L-11), 6 and 7 (the option bytes) and 8 (the
    // marker). A byte that breaks a marker rule is counted there and then still compared with the
    // image. So under flag 2, chip byte 0x01 over image byte 0x00 gives 2 errors, while 0x00 over
    // 0x00 gives 1. Under flag 6 both marker rules count 0x33, which equals the image, so the sum
    // is 2 again.
    const CompareCase cases[] = {
        {"plain difference", 0, 3, 0x11, 0x12, 1},
        {"marker accepted over any image byte", 2, 8, 0x00, 0x5A, 0},
        {"blank accepted at the marker", 2, 8, 0x00, 0xFF, 0},
        {"other byte at the marker, equal to the image", 2, 8, 0x00, 0x00, 1},
        {"other byte at the marker, unlike the image", 2, 8, 0x00, 0x01, 2},
        {"marker required", 4, 8, 0x5A, 0x5A, 0},
        {"blank refused where the marker is required", 4, 8, 0xFF, 0xFF, 1},
        {"both marker flags and a wrong byte", 6, 8, 0x33, 0x33, 2},
        {"option bytes skipped at L-10", 1, 6, 0x00, 0x55, 0},
        {"option bytes skipped at L-9", 1, 7, 0x00, 0x55, 0},
        {"option flag does not skip L-11", 1, 5, 0x00, 0x55, 1},
        {"res code skipped", 8, 5, 0x00, 0x55, 0},
        {"marker position compared without flags", 0, 8, 0x00, 0x5A, 1},
    };
    for (const CompareCase& c : cases) {
        std::vector<uint8_t> rom(16, 0x11), chip(16, 0x11);
        rom[static_cast<size_t>(c.position)] = c.imageByte;
        chip[static_cast<size_t>(c.position)] = c.chipByte;
        // CompareChunk reads the image forward but does not move comparePosition_, which stays 0
        // here. Each case therefore needs an image that stands at address 0 again.
        FilePtr image = Image(rom);
        int errors = 0;
        ASSERT_TRUE(streams->CompareChunk(chip.data(), 1, 16, image.get(), errors, c.flags, 16))
            << c.name;
        EXPECT_EQ(errors, c.errors) << c.name;
    }
}

TEST_F(StreamTest, BlankCompareSkipsFourBytesUnderAnyFlag) {
    Open();
    std::vector<uint8_t> chip(16, 0xFF);
    // Addresses 6 to 9 are L-10 to L-7 for L = 16. The blank comparison leaves out this whole span
    // as soon as flags is not 0, whichever bit is set, so the four 0x00 bytes count only under
    // flags 0.
    for (int p = 6; p <= 9; ++p) chip[static_cast<size_t>(p)] = 0x00;
    for (int flags : {0, 1, 2, 8}) {
        int errors = 0;
        ASSERT_TRUE(streams->CompareChunk(chip.data(), 1, 16, nullptr, errors, flags, 16));
        EXPECT_EQ(errors, flags == 0 ? 4 : 0) << flags;
    }
}

TEST_F(StreamTest, ImagePositionMismatchIsFatal) {
    Open();
    FilePtr image = Image(PatternRom(100, {}));
    std::fseek(image.get(), headerOffset + 48, SEEK_SET);  // the chip bytes are those of 0
    std::vector<uint8_t> chip(48, 0xFF);
    int errors = 0;
    // The image read reports start = 48 while comparePosition_ is 0. Comparing anyway would match
    // chip bytes with the wrong image bytes, so the chunk is refused before a single error is
    // counted.
    EXPECT_FALSE(streams->CompareChunk(chip.data(), 1, 48, image.get(), errors, 0, 16));
    EXPECT_EQ(output.Text(), "Fatel Error !!\n");
}

TEST_F(StreamTest, ShortImageEndsTheCompareQuietly) {
    Open();
    FilePtr image = Image(PatternRom(40, {}));
    std::vector<uint8_t> chip(48, 0xFF);
    int errors = 0;
    // Only 40 of the 48 bytes can be read. That check comes before the position check, so the
    // result is false without a message.
    EXPECT_FALSE(streams->CompareChunk(chip.data(), 1, 48, image.get(), errors, 0, 16));
    EXPECT_EQ(output.Text(), "");
}

TEST_F(StreamTest, OneTimeProgrammableChipKeepsClearedBits) {
    // Must be set before Open, which starts the device from options.
    options.otp = true;
    Open();
    const std::vector<uint8_t> first(64, 0x0F), second(64, 0xF0);
    int from = 0, to = 63;
    ASSERT_TRUE(streams->ProgramFromMemory(first.data(), from, to));
    Rewind();
    ASSERT_TRUE(streams->ProgramFromMemory(second.data(), from, to));
    // Programming such a chip can only clear bits, so the second pass leaves 0x0F & 0xF0 = 0x00
    // and not 0xF0.
    EXPECT_EQ(device->Chip()[0], 0x00);
}

TEST_F(StreamTest, MissingSinkOrClosedDeviceSendsNothing) {
    Open();
    int first = 0, last = 99;
    EXPECT_FALSE(streams->ReadToMemory(nullptr, first, last));
    EXPECT_FALSE(streams->ProgramFromImage(nullptr, nullptr, OpWriteBlock, first, last, false));
    EXPECT_FALSE(streams->ReadToFile(nullptr, first, last));
    // An inclusive range from 0 to -1 has length 0, which RunStream turns down before it sends a
    // report.
    int reversedLast = -1;
    std::vector<uint8_t> buffer(1);
    EXPECT_FALSE(streams->ReadToMemory(buffer.data(), first, reversedLast));
    transport->HidClose();
    EXPECT_FALSE(streams->ReadToMemory(buffer.data(), first, last));
    EXPECT_EQ(Record().writes.size(), mark);
}

// Every fault ends the stream with false, within the stream's own waits.
TEST_F(StreamTest, FaultsEndTheStream) {
    struct Case {
        const char* name;
        writersim::Fault fault;
        bool readProtected;
    };
    // Depth 64 is filled before the first used reply, so 70 and 80 fall in the running part of the
    // 171 reports that 8192 bytes need. A delay of 5000 ms outlasts the 3000 ms a stream waits for
    // a reply. MaxBuffers 64 allows the usual count and so changes nothing: in that case the
    // chip's protection alone ends the read.
    const Case cases[] = {
        {"unplugged in the middle", {FaultKind::Disconnect, 70}, false},
        {"a reply dropped", {FaultKind::DropReply, 0}, false},
        {"a reply late", {FaultKind::DelayReply, 0, 5000}, false},
        {"read-protected chip", {FaultKind::MaxBuffers, 64}, true},
    };
    for (const Case& c : cases) {
        options = {};
        options.readProtected = c.readProtected;
        Open();
        // A System Information block of 16 bytes: the read of its bytes 8 and 9 is refused.
        if (c.readProtected) {
            device->Chip()[0] = 0x08;
            device->Chip()[1] = 0x00;
        }
        writersim::Fault fault = c.fault;
        // Drop and delay faults count the device's reports from its start, probes and selection
        // included, so the stream's 80th report is the present count plus 80.
        if (fault.kind == FaultKind::DropReply || fault.kind == FaultKind::DelayReply)
            fault.n = static_cast<int>(device->ReportCount()) + 80;
        device->AddFault(fault);
        std::vector<uint8_t> buffer(8192);
        int first = 0, last = 8191;
        const int64_t start = link->NowMs();
        EXPECT_FALSE(streams->ReadToMemory(buffer.data(), first, last)) << c.name;
        // Room for one full reply wait of 3000 ms and a little more: a stream that went on to wait
        // for a second missing reply would exceed it.
        EXPECT_LE(link->NowMs() - start, 3200) << c.name;
    }
}

// Program streams meet the same faults; a late reply to the closing reports is not judged.
TEST_F(StreamTest, FaultsInAProgramStream) {
    struct Case {
        const char* name;
        writersim::Fault fault;
        int atReport;  // for drop and delay: the report, counted from the stream's first
        bool result;
    };
    // Rounded up: 8192 bytes need 171 reports. The stream's OpStreamEnd is then report 172,
    // OpWriteEnd is blocks + 2 = 173 and the closing OpStreamEnd is blocks + 3 = 174.
    const int blocks = (8192 + ChunkSize - 1) / ChunkSize;
    const Case cases[] = {
        {"unplugged in the middle", {FaultKind::Disconnect, 70}, 0, false},
        {"a reply dropped", {FaultKind::DropReply}, 80, false},
        {"a reply late", {FaultKind::DelayReply, 0, 5000}, 80, false},
        {"the reply to OpWriteEnd late", {FaultKind::DelayReply, 0, 5000}, blocks + 2, true},
        {"the reply to the closing OpStreamEnd lost", {FaultKind::DropReply}, blocks + 3, true},
    };
    const auto data = PatternRom(8192, {});
    for (const Case& c : cases) {
        options = {};
        Open();
        writersim::Fault fault = c.fault;
        if (c.atReport > 0) fault.n = static_cast<int>(device->ReportCount()) + c.atReport;
        device->AddFault(fault);
        int first = 0, last = 8191;
        const int64_t start = link->NowMs();
        // RunStream does not look at the results of its last two reads, so losing either reply
        // costs at most 500 ms and leaves the result true. A reply missing earlier means data not
        // confirmed and gives false.
        EXPECT_EQ(streams->ProgramFromMemory(data.data(), first, last), c.result) << c.name;
        EXPECT_LE(link->NowMs() - start, 3200) << c.name;
    }
}

// A reply's count is a signed byte of 0 to 48. A read stream takes nothing less than the range
// and nothing outside that span; a copy stream takes a short reply as it comes.
TEST_F(StreamTest, ReplyCountsOutsideTheRules) {
    enum Stream { ToMemory, Compare, Copy };
    struct Case {
        const char* name;
        Stream stream;
        uint8_t count;
        bool result;
    };
    // As signed bytes 0xFF is -1 and 0x80 is -128; 49 is one more than a report's data can hold.
    const Case cases[] = {
        {"read, short", ToMemory, 20, false},   {"read, negative", ToMemory, 0xFF, false},
        {"read, 49", ToMemory, 49, false},      {"read, 48", ToMemory, 48, true},
        {"compare, short", Compare, 20, false}, {"compare, negative", Compare, 0x80, false},
        {"compare, 49", Compare, 49, false},    {"copy, short", Copy, 20, true},
        {"copy, negative", Copy, 0xFF, false},  {"copy, 49", Copy, 49, false},
    };
    const auto rom = PatternRom(200, {});
    for (const Case& c : cases) {
        options = {};
        Open();
        device->Chip() = PatternRom(device->Chip().size(), {});
        // The stream's second reply is the first one it uses; the third gets the count.
        int replies = 0;
        // Installed after Open, so the replies to the negotiation are not counted. The index has 1
        // added because the hook gets the whole report, whose first byte is the report id.
        Record().alterReply = [&](uint8_t* report) {
            if (++replies == 3) report[1 + PayloadCount] = c.count;
        };
        int first = 0, last = 199;
        bool result = false;
        if (c.stream == ToMemory) {
            std::vector<uint8_t> buffer(200);
            result = streams->ReadToMemory(buffer.data(), first, last);
        } else if (c.stream == Compare) {
            float ratio = 0;
            int errors = 0;
            result = streams->ReadAndCompare(nullptr, first, last, ratio, errors, 0, 16);
        } else {
            FilePtr image = Image(rom);
            FilePtr copy(std::tmpfile(), &std::fclose);
            result = streams->ProgramFromImage(image.get(), copy.get(), OpWriteBlock, first, last,
                                               false);
            std::vector<uint8_t> copied(300);
            std::rewind(copy.get());
            copied.resize(std::fread(copied.data(), 1, copied.size(), copy.get()));
            if (result) {
                // One reply of the copy gives c.count bytes instead of 48, so for 20 the file is
                // 28 bytes short: 172 of 200.
                EXPECT_EQ(copied.size(), 200u - (48 - c.count)) << c.name;
            }
        }
        // The hook refers to replies and c, which end with this pass of the loop, so it must be
        // taken out before the next Open makes the device answer again.
        Record().alterReply = nullptr;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

// In SyncMode a read has no time-out of its own, but a device that never answers still ends it.
TEST_F(StreamTest, SyncModeReadOfAMissingReplyEnds) {
    Open(true);
    // SyncMode keeps one report in flight, so the reply to the stream's second report is the first
    // one whose data it would use. The time spent must be exactly one read limit.
    device->AddFault({FaultKind::DropReply, static_cast<int>(device->ReportCount()) + 2});
    std::vector<uint8_t> buffer(500);
    int first = 0, last = 499;
    const int64_t start = link->NowMs();
    EXPECT_FALSE(streams->ReadToMemory(buffer.data(), first, last));
    EXPECT_EQ(link->NowMs() - start, SyncModeReadLimitMs);
}

TEST_F(StreamTest, FileStreams) {
    Open();
    device->Chip() = PatternRom(device->Chip().size(), {});
    FilePtr out(std::tmpfile(), &std::fclose);
    int first = 0, last = 299;
    ASSERT_TRUE(streams->ReadToFile(out.get(), first, last));
    // Larger than the 300 bytes expected, so surplus output would change the size and fail the
    // comparison.
    std::vector<uint8_t> back(400);
    std::rewind(out.get());
    back.resize(std::fread(back.data(), 1, back.size(), out.get()));
    EXPECT_EQ(back, PatternRom(300, {}));

    // The older file stream: the device answers its no-op end marker with the report itself,
    // and the op is one the device echoes, so the output holds the input.
    const auto input = PatternRom(130, {});
    FilePtr in = OpenBytes(input);
    FilePtr echoed(std::tmpfile(), &std::fclose);
    streams->StreamFileThroughDevice(in.get(), echoed.get(), OpStreamEnd);
    std::vector<uint8_t> result(200);
    std::rewind(echoed.get());
    result.resize(std::fread(result.data(), 1, result.size(), echoed.get()));
    EXPECT_EQ(result, input);
}

}  // namespace
}  // namespace qelo::writer::testing
