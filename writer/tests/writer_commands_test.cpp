/*
 * Drives the writer's host commands against a simulated device and compares the reports sent, the
 * read time-outs, the pauses, the printed text and the returned values with fixed expectations.
 * The fixtures build a simulator from options, open it, flush its input and then note in mark how
 * many reports were already recorded, so tests can count and list just the reports a command adds.
 * Replies run one report behind: the answer to one report arrives with the reply to the next,
 * which is why several tests aim their fault at the second reply. The conversion of counts to a
 * frequency is tested alone, without a simulator.
 */
#include "writer/commands/writer_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "writer/testsupport/sim_fixture.h"

namespace qelo::writer::testing {
namespace {

using writersim::FaultKind;

TEST(FrequencyFromCountsTest, ArithmeticOfTheCounts) {
    // The expected value is 3527 MHz divided by the average of the four counts: 3527000000 / 500 =
    // 7054000. Counts 501 to 504 average 502.5, and the result is rounded, not cut. Results that
    // do not fit an int give 0. A first count of 3 also gives 0, although the average of that row,
    // 375.75, would give a frequency that fits; a first count of 4 is accepted.
    struct Case {
        uint16_t c[4];
        int hz;
    };
    const Case cases[] = {
        {{500, 500, 500, 500}, 7054000},
        {{501, 502, 503, 504}, 7018906},  // r is 7018905.5 as a 32-bit float
        {{3, 500, 500, 500}, 0},
        {{0, 0, 0, 0}, 0},
        {{4, 0, 0, 0}, 0},           // 3527 MHz: beyond an int
        {{4, 1, 1, 0}, 0},           // avg 1.5: 2351 MHz
        {{4, 1, 1, 1}, 2015428608},  // avg 1.75: the largest results still fit
        {{65535, 65535, 65535, 65535}, 53819},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrequencyFromCounts(c.c[0], c.c[1], c.c[2], c.c[3]), c.hz) << c.c[0];
}

class CommandsTest : public support::SimWriterTest {
  protected:
    // The chip name must be set before Start, which builds the simulator from options. mark is
    // taken last so that anything sent while opening is left out. Tests with several cases call
    // this again: Start then discards the old simulator with its faults and its record, and mark
    // is counted afresh.
    void SetUp() override {
        options.chip = "Qelo3k10";
        ASSERT_TRUE(Start());
        transport->FlushInput();
        mark = Record().writes.size();
    }
    // Goes through backend because Record() is not const and could not be called here.
    size_t Sent() const { return backend->record.writes.size() - mark; }
    size_t mark = 0;
};

// Every command's reports: the op, the request bytes the protocol fixes (bytes set for one step
// travel with the later ones), the wait for each reply and the pause after it.
TEST_F(CommandsTest, StepsWaitsAndPauses) {
    struct Step {
        uint8_t op;
        int waitMs;
        int pauseMs;
        std::vector<std::pair<int, int>> bytes;  // payload index, value
    };
    // run takes the commands as a parameter because the loop builds a new simulator for each case,
    // so a lambda could not keep hold of one commands object.
    struct Case {
        const char* name;
        std::function<void(WriterCommands&)> run;
        std::vector<Step> steps;
    };
    const auto& v = VersionRequestPayload;
    // Six trials and a closing report make seven steps. Bytes 3 and 4 hold the trial's number and
    // the number before it: '1' '0' in the first, '2' '1' in the second, up to '6' '5'.
    std::vector<Step> sync = {{OpSyncTest, 1000, 0, {{1, 62}, {2, '['}, {3, '1'}, {4, '0'}}}};
    for (int i = 0; i < 5; ++i)
        sync.push_back({OpSyncTest, 1000, 0, {{1, 62}, {3, '2' + i}, {4, '1' + i}, {63, '.'}}});
    // The zeros are listed on purpose: this report must not carry over the bytes of the trials
    // before it.
    sync.push_back({OpStreamEnd, 1000, 0, {{1, 0}, {3, 0}, {63, 0}}});
    // The wait of an address step grows with the address, 1000 ms plus one per 500 in integer
    // division: 0x1234 is 4660, so 9 + 1000 = 1009 ms, and 1000000 gives 2000 + 1000 = 3000 ms.
    // The address goes out low byte first in bytes 5 to 8, so 1000000, or 0x0F4240, is 0x40, 0x42,
    // 0x0F, 0. In a selection it overwrites the chip id in byte 5 and the forced flag in byte 6.
    // An empty byte list leaves only op, wait and pause to be checked.
    const Case cases[] = {
        {"SyncTest", [](WriterCommands& c) { c.SyncTest(false, false); }, sync},
        {"GetFirmwareVersion",
         [](WriterCommands& c) {
             int major, minor;
             c.GetFirmwareVersion(major, minor);
         },
         {{OpGetVersion, 1000, 0, {{5, v[0]}, {6, v[1]}, {7, v[2]}, {8, v[3]}}},
          {OpGetVersion, 1000, 0, {{5, v[0]}, {6, v[1]}, {7, v[2]}, {8, v[3]}}}}},
        {"LeaveBootMode",
         [](WriterCommands& c) { c.LeaveBootMode(); },
         {{OpLeaveBoot, 1000, 0, {}}}},
        {"EnterBootMode",
         [](WriterCommands& c) { c.EnterBootMode(); },
         {{OpEnterBoot, 1000, 0, {}}}},
        {"DetectChip",
         [](WriterCommands& c) {
             uint8_t result[2];
             c.DetectChip(0xF1, result);
         },
         {{OpSetChip, 1000, 100, {{5, 0xF1}}},
          {OpDetectChip, 3000, 100, {{5, 0xF1}, {6, 0}}},
          {OpGetResult, 3000, 100, {{5, 0xF1}}}}},
        {"SelectChip forced, from 0x1234",
         [](WriterCommands& c) { c.SelectChip(0xF1, 0x1234, true); },
         {{OpSetChip, 1000, 100, {{5, 0xF1}, {6, 1}}},
          {OpDetectChip, 3000, 100, {{5, 0xF1}, {6, 1}}},
          {OpGetResult, 3000, 100, {{5, 0xF1}, {6, 1}}},
          {OpAccessEnd, 1000, 10, {{5, 0xF1}, {6, 1}}},
          {OpAccessBegin, 1000, 10, {{5, 0xF1}, {6, 1}}},
          {OpSetAddress, 0x1234 / 500 + 1000, 10, {{5, 0x34}, {6, 0x12}, {7, 0}, {8, 0}}}}},
        {"ResetAddress",
         [](WriterCommands& c) { c.ResetAddress(); },
         {{OpAccessEnd, 1000, 10, {}}, {OpAccessBegin, 1000, 10, {}}}},
        {"SetAddress",
         [](WriterCommands& c) { c.SetAddress(1000000); },
         {{OpSetAddress, 3000, 10, {{5, 0x40}, {6, 0x42}, {7, 0x0F}, {8, 0}}}}},
        {"MeasureFrequency",
         [](WriterCommands& c) { c.MeasureFrequency(0x40); },
         {{OpMeasureFreq, 5000, 10, {{5, 0x40}}}, {OpGetResult, 10000, 100, {{5, 0x40}}}}},
        {"WriteByte",
         [](WriterCommands& c) { c.WriteByte(0x55); },
         {{OpWriteBlock, 1000, 10, {{1, 1}, {5, 0x55}}},
          {OpStreamEnd, 1000, 10, {{1, 1}, {5, 0x55}}},
          {OpWriteEnd, 1000, 10, {{1, 1}, {5, 0x55}}},
          {OpStreamEnd, 1000, 10, {{1, 1}, {5, 0x55}}}}},
        {"ReadByte",
         [](WriterCommands& c) { c.ReadByte(); },
         {{OpReadBlock, 1000, 10, {{1, 1}, {5, 0xFF}}},
          {OpStreamEnd, 1000, 10, {{1, 1}, {5, 0xFF}}}}},
        {"EndOperation",
         [](WriterCommands& c) { c.EndOperation(); },
         {{OpAccessEnd, 1000, 10, {{5, 0}}}, {OpSetChip, 1000, 100, {{5, 0}}}}},
        {"SimulateChip",
         [](WriterCommands& c) { c.SimulateChip(0x82); },
         {{OpSimSetChip, 1000, 100, {{5, 0x82}}},
          {OpSimDetect, 3000, 100, {{5, 0x82}}},
          {OpGetResult, 1000, 10, {{5, 0x82}}}}},
        {"EndSimulate",
         [](WriterCommands& c) { c.EndSimulate(); },
         {{OpSimSetChip, 1000, 100, {{5, 0}}}}},
    };
    for (const Case& c : cases) {
        SetUp();
        // Taken after SetUp, since opening the device may already have recorded steps.
        const size_t from = Record().steps.size();
        c.run(*commands);
        const auto& steps = Record().steps;
        // The counts must be equal, so an extra report fails as well as a missing one. The
        // assertion ends the test here, which keeps the loop below from indexing past the recorded
        // steps.
        ASSERT_EQ(steps.size() - from, c.steps.size()) << c.name;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const auto& got = steps[from + i];
            const Step& want = c.steps[i];
            EXPECT_EQ(got.request[PayloadOp], want.op) << c.name << " step " << i;
            // The recorder keeps the time-out of the first read after a report, and -1 if none
            // followed, so a command that skips its read fails here.
            EXPECT_EQ(got.waitMs, want.waitMs) << c.name << " step " << i;
            // Pauses are added up until the next report is written; for the last step this takes
            // in everything the command sleeps before it returns.
            EXPECT_EQ(got.pauseMs, want.pauseMs) << c.name << " step " << i;
            for (const auto& [at, value] : want.bytes)
                EXPECT_EQ(got.request[static_cast<size_t>(at)], value)
                    << c.name << " step " << i << " byte " << at;
        }
    }
}

TEST_F(CommandsTest, SyncTestPasses) {
    EXPECT_TRUE(commands->SyncTest(false, false));
    EXPECT_EQ(Sent(), 7u);
    EXPECT_EQ(Record().writes.back(), Payload{});  // the closing report
    EXPECT_EQ(output.Text(), "");
}

TEST_F(CommandsTest, SyncTestFailsOnAWrongEchoInTrialFive) {
    device->AddFault({FaultKind::SyncEcho, 5});
    EXPECT_FALSE(commands->SyncTest(false, false));
    EXPECT_EQ(Sent(), 7u);  // every trial and the closing report still go out
    EXPECT_EQ(Record().writes.back(), Payload{});
}

TEST_F(CommandsTest, SyncTestVerboseLines) {
    // Dropped replies are numbered by the device's own running report count, so the number is
    // worked out just before the command. Adding 3 hits the third trial.
    device->AddFault({FaultKind::DropReply, static_cast<int>(device->ReportCount()) + 3});
    EXPECT_FALSE(commands->SyncTest(false, true));
    const std::string text = output.Text();
    // This is the second trial's line, its digits being 2 and 1; the dropped reply belongs to the
    // trial after it.
    EXPECT_NE(text.find("Write <[21] Synchronization Test [01234356789abcdef0123456789ABCDEF].>\n"),
              std::string::npos);
    EXPECT_NE(text.find("read fail.\n\n"), std::string::npos);
    EXPECT_NE(text.find("Read  <"), std::string::npos);
}

TEST_F(CommandsTest, FirmwareVersion) {
    int major = 0, minor = 0;
    // The major version is also the return value, which is what the tests compare; the minor one
    // comes back through the reference.
    EXPECT_EQ(commands->GetFirmwareVersion(major, minor), 1);
    EXPECT_EQ(minor, 8);
    EXPECT_EQ(Record().writes.back()[5], VersionRequestPayload[0]);
}

TEST_F(CommandsTest, NoValidSecondVersionReplyReads255) {
    struct Case {
        const char* name;
        writersim::Fault fault;
    };
    const Case cases[] = {
        {"second reply dropped", {FaultKind::DropReply}},
        {"second reply past its wait", {FaultKind::DelayReply, 0, 1500}},
    };
    for (const Case& c : cases) {
        SetUp();
        writersim::Fault fault = c.fault;
        // n can only be filled in here, because it counts from the reports the new simulator has
        // already received. Adding 2 picks the reply to the second version request, the one that
        // carries the version. The delayed case holds it for 1500 ms against a wait of 1000 ms.
        fault.n = static_cast<int>(device->ReportCount()) + 2;
        device->AddFault(fault);
        int major = 0, minor = 0;
        EXPECT_EQ(commands->GetFirmwareVersion(major, minor), 255) << c.name;
        EXPECT_EQ(minor, 255) << c.name;
    }
    // A second reply that is not a version answer.
    SetUp();
    int replies = 0;
    Record().alterReply = [&](uint8_t* report) {
        // The hook sees the whole report, whose first byte comes before the payload, hence the 1
        // added to the payload index.
        if (++replies == 2) report[1 + PayloadOp] = OpStreamEnd;
    };
    int wrongMajor = 0, wrongMinor = 0;
    EXPECT_EQ(commands->GetFirmwareVersion(wrongMajor, wrongMinor), 255);
    EXPECT_EQ(wrongMinor, 255);
    // The lambda refers to the local variable replies, so it is removed as soon as its check is
    // done.
    Record().alterReply = nullptr;
    // A first reply that is lost does not matter: only the second one is read.
    SetUp();
    // Only the reply is lost: the first request still reaches the device, and its answer travels
    // with the reply to the second.
    device->AddFault({FaultKind::DropReply, static_cast<int>(device->ReportCount()) + 1});
    int major = 0, minor = 0;
    EXPECT_EQ(commands->GetFirmwareVersion(major, minor), 1);
}

// A reply delayed by the simulator's default misses even the longest waits.
TEST_F(CommandsTest, DefaultReplyDelayOutlastsEveryWait) {
    // Reads device and its report count when called, so it must run after Start or SelectInserted
    // and directly before the command it is meant to hit. The text gives no length of delay, which
    // leaves the simulator's default in force.
    const auto delaySecondReply = [this] {
        writersim::Fault fault{};
        std::string error;
        const std::string faultText = "delay-reply=" + std::to_string(device->ReportCount() + 2);
        ASSERT_TRUE(writersim::ParseFault(faultText, fault, error)) << error;
        device->AddFault(fault);
    };
    SelectInserted();
    delaySecondReply();
    EXPECT_EQ(commands->MeasureFrequency(60), 0);  // its result is waited for 10 s

    ASSERT_TRUE(Start(true));  // SyncMode reads wait up to 20 s
    delaySecondReply();
    int major = 0, minor = 0;
    EXPECT_EQ(commands->GetFirmwareVersion(major, minor), 255);
}

TEST_F(CommandsTest, BootLoaderAnswersWithBit7AndLeaves) {
    EXPECT_EQ(commands->EnterBootMode(), PayloadSize);
    // The device restarts: the host reopens as the tools do.
    transport->HidClose();
    // Passes on the link's virtual clock, so the test does not really wait a second.
    transport->Sleep(1000);
    ASSERT_TRUE(transport->HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    transport->FlushInput();
    int major = 0, minor = 0;
    // The boot loader marks its major version with bit 7; once it is left, the plain version 1 is
    // back.
    EXPECT_NE(commands->GetFirmwareVersion(major, minor) & 0x80, 0);
    commands->LeaveBootMode();
    transport->HidClose();
    transport->Sleep(1000);
    ASSERT_TRUE(transport->HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    transport->FlushInput();
    EXPECT_EQ(commands->GetFirmwareVersion(major, minor), 1);
}

TEST_F(CommandsTest, DetectChipGivesTheDetectCode) {
    uint8_t result[2] = {0, 0};
    EXPECT_TRUE(commands->DetectChip(0xF6, result));  // asked as the largest 3K model
    EXPECT_EQ(result[0], 0xF9);
    EXPECT_EQ(Sent(), 3u);
    EXPECT_EQ(Record().readTimeouts.back(), 3000);
    // A chip id of the other series finds nothing; the result is left as it was.
    result[0] = 0x11;
    // The result is written only on success, so a caller has to look at the return value before
    // using it.
    EXPECT_FALSE(commands->DetectChip(0x86, result));
    EXPECT_EQ(result[0], 0x11);
}

TEST_F(CommandsTest, SelectChipSetsTheAddressCounter) {
    EXPECT_TRUE(commands->SelectChip(0xF1, 0x100, false));
    // The address step comes last, after access has been ended and begun again. It is sent only
    // for an address other than 0, as the forced selection from 0 below shows with five ops.
    EXPECT_EQ(Record().Ops(mark), (std::vector<uint8_t>{OpSetChip, OpDetectChip, OpGetResult,
                                                        OpAccessEnd, OpAccessBegin, OpSetAddress}));
    EXPECT_EQ(device->AddressCounter(), 0x100u);
}

// Leaves options.chip at its default, so no chip sits in the socket and detection has nothing to
// find.
class EmptySocketTest : public support::SimWriterTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Start());
        transport->FlushInput();
        mark = Record().writes.size();
    }
    size_t mark = 0;
};

TEST_F(EmptySocketTest, ForcedSelectionGoesOnWithoutConfirmation) {
    EXPECT_TRUE(commands->SelectChip(0xF1, 0, true));
    EXPECT_EQ(Record().Ops(mark), (std::vector<uint8_t>{OpSetChip, OpDetectChip, OpGetResult,
                                                        OpAccessEnd, OpAccessBegin}));
    // The forced flag set in the first report is still in byte 6 of the last one.
    EXPECT_EQ(Record().writes.back()[6], 1);
    EXPECT_EQ(output.Text(), "");
}

TEST_F(EmptySocketTest, UnforcedSelectionFails) {
    EXPECT_FALSE(commands->SelectChip(0xF1, 0, false));
    EXPECT_EQ(output.Text(), "IC Test Fail\n");
    // An unforced selection stops after the three detection reports; access is not begun.
    EXPECT_EQ(Record().writes.size() - mark, 3u);
}

TEST_F(EmptySocketTest, MeasurementWithoutAChipGivesZero) {
    EXPECT_EQ(commands->MeasureFrequency(0x40), 0);
}

TEST_F(CommandsTest, SetAddressWaits) {
    commands->SetAddress(0);
    // Address 0 sends no report at all; to get back to 0 the counter has to be reset with
    // ResetAddress.
    EXPECT_EQ(Sent(), 0u);
    commands->SetAddress(1000000);
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Record().readTimeouts.back(), 3000);
    const Payload& p = Record().writes.back();
    EXPECT_EQ(p[5] | p[6] << 8 | p[7] << 16 | p[8] << 24, 1000000);
}

TEST_F(CommandsTest, MeasuredFrequencyFallsWithTheCode) {
    SelectInserted();
    const int high = commands->MeasureFrequency(38);
    const int low = commands->MeasureFrequency(127);
    EXPECT_GT(high, 14000000);
    EXPECT_LT(low, 5000000);
    // One above the first measurement, because the loop starts by measuring code 38 again and
    // demands a strictly lower value. The steps of 9 end at 119; 127 is covered by low.
    int previous = high + 1;
    for (int code = 38; code <= 127; code += 9) {
        const int f = commands->MeasureFrequency(static_cast<uint8_t>(code));
        EXPECT_LT(f, previous) << code;
        previous = f;
    }
    EXPECT_EQ(Record().readTimeouts.back(), 10000);
}

TEST_F(CommandsTest, SingleByteAccess) {
    SelectInserted();
    commands->SetAddress(6);
    EXPECT_EQ(commands->WriteByte(0x55), 0x55);
    // The counter is brought back to 6 by a reset followed by the address, the same order a
    // selection uses, so that the read meets the byte just written.
    commands->ResetAddress();
    commands->SetAddress(6);
    EXPECT_EQ(commands->ReadByte(), 0x55);
    // Looks into the simulated chip itself, so the test does not rest on the write and read
    // commands merely agreeing with each other.
    EXPECT_EQ(device->Chip()[6], 0x55);
}

TEST_F(CommandsTest, EndOperationReleasesTheChip) {
    SelectInserted();
    // mark would not do here, as it lies before the reports of the selection.
    const size_t before = Record().writes.size();
    commands->EndOperation();
    EXPECT_EQ(Record().Ops(before), (std::vector<uint8_t>{OpAccessEnd, OpSetChip}));
    // Chip id 0 in byte 5 is what deselects the chip.
    EXPECT_EQ(Record().writes.back()[5], 0);
    EXPECT_EQ(commands->MeasureFrequency(0x40), 0);  // no chip selected any more
}

// The spinner moves one step per call and is kept between calls, so the order of the three calls
// matters. Each line starts with a carriage return and has no newline, so it overwrites the one
// before; the status texts are padded to equal width, which leaves no remains of a longer one.
TEST_F(CommandsTest, ProgressLineTurnsBothSpinners) {
    commands->ShowProgress(0x30, 0x7FFF, ProgressRunning);
    commands->ShowProgress(0x7FFF, 0x7FFF, ProgressCompleteOk);
    commands->ShowProgress(0x10, 0x7FFF, ProgressEndError);
    EXPECT_EQ(output.Text(),
              "\r[||] Address Counter = 000030 -> 007FFF(hex) < In Progress >."
              "\r[/\\] Address Counter = 007FFF -> 007FFF(hex) < Complete OK >."
              "\r[--] Address Counter = 000010 -> 007FFF(hex) <  End Error  >.");
}

}  // namespace
}  // namespace qelo::writer::testing
