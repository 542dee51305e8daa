// The device takes only what the protocol defines: a host that gets a proof, a count, a chip id,
// the end of programming or a wait wrong gets no usable answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "writer/testsupport/sim_fixture.h"

namespace qelo::writersim {
namespace {

using namespace qelo::writer;

Payload SyncTrial() {
    Payload p{};
    p[PayloadOp] = OpSyncTest;
    p[PayloadCount] = SyncTextLength;
    std::memcpy(p.data() + 2, SyncPattern + 2, SyncTextLength);
    p[3] = '2';
    p[4] = '1';
    return p;
}

Payload VersionRequest() {
    Payload p{};
    p[PayloadOp] = OpGetVersion;
    std::copy(VersionRequestPayload.begin(), VersionRequestPayload.end(), p.begin() + 5);
    return p;
}

TEST(StrictDeviceTest, ProofsOfTheSynchronizationAndVersionRequests) {
    struct Case {
        const char* name;
        Payload request;
        bool answered;
    };
    const auto changed = [](Payload p, int at, uint8_t value) {
        p[static_cast<size_t>(at)] = value;
        return p;
    };
    const Payload sync = SyncTrial(), version = VersionRequest();
    const Case cases[] = {
        {"synchronization report", sync, true},
        {"its first digits", changed(changed(sync, 3, '1'), 4, '0'), true},
        {"a character of its text changed", changed(sync, 20, 'x'), false},
        {"its last character changed", changed(sync, 63, '!'), false},
        {"count 61", changed(sync, PayloadCount, 61), false},
        {"digits not one apart", changed(sync, 3, '3'), false},
        {"a letter for a digit", changed(changed(sync, 3, 'b'), 4, 'a'), false},
        {"version request", version, true},
        {"a proof byte wrong", changed(version, 8, version[8] ^ 1), false},
        {"no proof bytes", changed(changed(changed(changed(version, 5, 0), 6, 0), 7, 0), 8, 0),
         false},
    };
    SimOptions options;
    options.verbose = true;
    support::InProcessSim host(options);
    ASSERT_TRUE(host.Open());
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const Payload answer = host.AnswerTo(c.request);
        const std::string log = ::testing::internal::GetCapturedStderr();
        const bool answered =
            c.request[PayloadOp] == OpSyncTest
                ? answer[3] == SyncAnswer(c.request[3]) && answer[4] == SyncAnswer(c.request[4])
                : answer[PayloadOp] == OpGetVersion && answer[5] == 1;
        EXPECT_EQ(answered, c.answered) << c.name;
        // A refusal shows with --verbose.
        EXPECT_EQ(log.find("without its") != std::string::npos, !c.answered) << c.name << log;
    }
}

class ChipTest : public ::testing::Test {
  protected:
    void Start(const char* chip = "Qelo3k10") {
        options.chip = chip;
        host = std::make_unique<support::InProcessSim>(options);
        ASSERT_TRUE(host->Open());
        ASSERT_TRUE(host->commands.SelectChip(host->device.InsertedChip()->chipId, 0, false));
    }
    Payload Block(uint8_t op, int count, uint8_t fill = 0) {
        Payload p{};
        p[PayloadOp] = op;
        p[PayloadCount] = static_cast<uint8_t>(count);
        std::fill(p.begin() + PayloadData, p.end(), fill);
        return p;
    }
    void Send(const Payload& p) {
        Payload reply{};
        host->transport.WriteReport(p.data());
        host->transport.ReadReport(reply.data(), 1000);
    }
    std::vector<uint8_t> ChipStart(size_t n) const {
        return {host->device.Chip().begin(), host->device.Chip().begin() + static_cast<long>(n)};
    }

    SimOptions options;
    std::unique_ptr<support::InProcessSim> host;
};

// Bytes are programmed only when OpWriteEnd completes the stream; any other step before it
// abandons them.
TEST_F(ChipTest, ProgrammingNeedsItsWriteEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> steps;  // after one OpWriteBlock of 3 bytes 0x12
        bool programmed;
    };
    const Case cases[] = {
        {"stream end, write end", {OpStreamEnd, OpWriteEnd, OpStreamEnd}, true},
        {"no write end", {OpStreamEnd}, false},
        {"address reset before the write end", {OpStreamEnd, OpAccessEnd, OpWriteEnd}, false},
        {"a read before the write end", {OpReadBlock, OpWriteEnd}, false},
        {"chip released before the write end", {OpSetChip, OpWriteEnd}, false},
    };
    for (const Case& c : cases) {
        Start();
        Send(Block(OpWriteBlock, 3, 0x12));
        for (uint8_t op : c.steps) Send(Block(op, op == OpReadBlock ? 1 : 0));
        EXPECT_EQ(ChipStart(4), (c.programmed ? std::vector<uint8_t>{0x12, 0x12, 0x12, 0xFF}
                                              : std::vector<uint8_t>(4, 0xFF)))
            << c.name;
    }
}

// Counts above what a report holds are refused whole, not cut.
TEST_F(ChipTest, CountsAboveTheMaximumAreRefused) {
    Start();
    Send(Block(OpWriteBlock, ChunkSize + 1, 0x00));
    Send(Block(OpWriteEnd, 0));
    EXPECT_EQ(ChipStart(ChunkSize + 1), std::vector<uint8_t>(ChunkSize + 1, 0xFF));
    host->commands.ResetAddress();
    const Payload refused = host->AnswerTo(Block(OpReadBlock, ChunkSize + 1));
    EXPECT_EQ(refused[PayloadCount], 0);
    const Payload read = host->AnswerTo(Block(OpReadBlock, ChunkSize));
    EXPECT_EQ(read[PayloadCount], ChunkSize);
    EXPECT_EQ(host->device.AddressCounter(), static_cast<uint32_t>(ChunkSize));

    // A boot-loader record of 17 bytes is not written and gets no echo.
    ASSERT_TRUE(host->Restart(OpEnterBoot, 1000));
    Payload record = Block(OpBootWrite, BootRecordSize + 1, 0x33);
    record[PayloadAddress + 1] = 0x20;  // 0x2000
    EXPECT_EQ(host->AnswerTo(record)[PayloadData], 0x00);
    record[PayloadCount] = BootRecordSize;
    EXPECT_EQ(host->AnswerTo(record)[PayloadData], 0x33);
}

// The device drives the ids of the inserted chip's series table; an id in no table, or of the
// other series, selects nothing.
TEST_F(ChipTest, ChipIdsOfTheSeriesTableOnly) {
    const struct {
        uint8_t id;
        bool drives;
    } cases[] = {
        {0xF1, true},  {0xF6, true},  {0xF0, false}, {0xF7, false},
        {0xFF, false}, {0x81, false}, {0x00, false},
    };
    for (const auto& c : cases) {
        Start();
        uint8_t result[2] = {0, 0};
        EXPECT_EQ(host->commands.DetectChip(c.id, result), c.drives) << std::hex << +c.id;
        // Forced on: a chip the device does not drive measures nothing.
        host->commands.SelectChip(c.id, 0, true);
        EXPECT_EQ(host->commands.MeasureFrequency(60) != 0, c.drives) << std::hex << +c.id;
    }
}

// A read-protected chip refuses the reads of the probe's two bytes, L - 8 and L - 7 of its
// System Information block (L = 44 here), and serves every other read.
TEST_F(ChipTest, ReadProtectionCoversTheProbeBytes) {
    options.readProtected = true;
    const struct {
        int first, last;
        bool served;
    } cases[] = {
        {36, 37, false}, {37, 37, false},  {0, 1000, false}, {30, 33, true},
        {0, 35, true},   {38, 1000, true}, {6, 7, true},
    };
    for (const auto& c : cases) {
        Start();
        host->device.Chip()[0] = 44 / 2;
        host->device.Chip()[1] = 0x00;
        host->commands.ResetAddress();
        host->commands.SetAddress(c.first);
        std::vector<uint8_t> buffer(static_cast<size_t>(c.last - c.first + 1));
        int first = c.first, last = c.last;
        EXPECT_EQ(host->streams.ReadToMemory(buffer.data(), first, last), c.served)
            << c.first << ".." << c.last;
    }
}

// A measurement, an address jump and a restart take their time: a host that waits less gets
// no answer yet.
TEST_F(ChipTest, SlowStepsTakeTheirTime) {
    options.verbose = true;
    Start();
    Payload reply{};
    Payload measure = Block(OpMeasureFreq, 0);
    measure[5] = 60;
    host->transport.WriteReport(measure.data());
    EXPECT_NE(host->transport.ReadReport(reply.data(), 1000), 0);  // taken at once
    Payload result = measure;
    result[PayloadOp] = OpGetResult;
    host->transport.WriteReport(result.data());
    EXPECT_EQ(host->transport.ReadReport(reply.data(), 1000), 0) << "still measuring";
    EXPECT_NE(host->transport.ReadReport(reply.data(), MeasureMs), 0);
    EXPECT_EQ(reply[8], 60);
    EXPECT_EQ(reply[5], FreqReplyTag[0]);

    Payload jump = Block(OpSetAddress, 0);
    PutLe32(jump.data() + 5, 1000000);  // 2000 ms of moving
    host->transport.WriteReport(jump.data());
    EXPECT_EQ(host->transport.ReadReport(reply.data(), 1000), 0) << "still moving";
    EXPECT_NE(host->transport.ReadReport(reply.data(), 1000), 0);

    // The device is off the bus a while after a restart; a host that looks too early is told
    // with --verbose.
    Send(Block(OpEnterBoot, 0));
    host->transport.HidClose();
    host->transport.Sleep(ReenumerateMs - 100);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(host->Open());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("while it restarts"),
              std::string::npos);
    host->transport.Sleep(100);
    EXPECT_TRUE(host->Open());
}

}  // namespace
}  // namespace qelo::writersim
