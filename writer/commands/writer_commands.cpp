/*
 * Turns each device command into a short exchange of reports, one reply awaited for each report
 * sent. Nearly all go through Step, which leaves the answer in the shared reply_ buffer, so a
 * caller must take what it needs before the next step overwrites it. Selecting a chip comes before
 * byte access: it detects the chip, reopens access and moves the address counter, and EndOperation
 * closes access again. A reply that does not come shows as a cleared buffer, not as an exception.
 */
#include "writer/commands/writer_commands.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/console_key.h"

namespace qelo::writer {
namespace {

constexpr int ShortWaitMs = 1000;
constexpr int DetectWaitMs = 3000;
constexpr int MeasureWaitMs = 5000;
constexpr int MeasureResultWaitMs = 10000;

void WaitKey() {
    platform::ReadConsoleKey(false);
}

}  // namespace

int FrequencyFromCounts(uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3) {
    // Only the first count is checked, but that is enough to keep the average at 1 or more and the
    // division below sound, even if the other three are 0.
    if (c0 <= 3) return 0;
    const float average = static_cast<float>(c0 + c1 + c2 + c3) / 4.0f;
    const float hz = static_cast<float>(FreqNumerator / average * 1000000.0);
    // The counts come from the device: counts this small give no frequency an int can hold.
    const double rounded = static_cast<double>(hz) + 0.5;
    // Converting a double beyond the range of int is undefined, so the test comes before the cast.
    // The limit is 2147483648, because anything below it is cut to a value that still fits.
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0) return 0;
    return static_cast<int>(rounded);
}

WriterCommands::WriterCommands(HidTransport& transport, std::FILE* out)
    : transport_(transport), out_(out) {}

// Only the op byte of the payload changes, so a caller can run several steps on one payload and
// its arguments stay in place.
int WriterCommands::Step(Payload& payload, uint8_t op, int waitMs, int pauseMs) {
    payload[PayloadOp] = op;
    transport_.WriteReport(payload.data());
    // Without this, a step that timed out would leave the previous answer to be read as its own.
    reply_.fill(0);
    const int got = transport_.ReadReport(reply_.data(), waitMs);
    if (pauseMs > 0) transport_.Sleep(pauseMs);
    return got;
}

bool WriterCommands::SyncTest(bool stepKeys, bool verbose) {
    Payload payload{};
    payload[PayloadOp] = OpSyncTest;
    payload[PayloadCount] = SyncTextLength;
    std::memcpy(payload.data() + 2, SyncPattern + 2, SyncTextLength);
    transport_.WriteReport(payload.data());
    transport_.ReadReport(reply_.data(), ShortWaitMs);

    bool passed = true;
    // The five rounds vary two characters, from '2' and '1' up to '6' and '5', so an old reply
    // does not match a new round. The device must return both as changed by SyncEchoRule. A failed
    // round does not end the test.
    for (int i = 0; i < 5; ++i) {
        payload[3] = static_cast<uint8_t>('2' + i);
        payload[4] = static_cast<uint8_t>('1' + i);
        if (!transport_.WriteReport(payload.data())) {
            std::fprintf(out_, "Fail to write the usb report\n");
        } else if (verbose) {
            std::fprintf(out_, "Write <%.62s>\n",
                         reinterpret_cast<const char*>(payload.data() + 2));
        }
        if (stepKeys) WaitKey();
        reply_.fill(0);
        if (transport_.ReadReport(reply_.data(), ShortWaitMs) == 0) {
            passed = false;
            if (verbose) std::fprintf(out_, "read fail.\n\n");
        } else {
            if (reply_[3] != SyncEchoRule(payload[3]) || reply_[4] != SyncEchoRule(payload[4]))
                passed = false;
            if (verbose)
                std::fprintf(out_, "Read  <%.62s>\n\n",
                             reinterpret_cast<const char*>(reply_.data() + 2));
        }
        if (stepKeys) WaitKey();
    }
    // An all-zero payload ends the exchange. Its reply is read here so that the next command does
    // not take it for its own.
    Payload closing{};
    transport_.WriteReport(closing.data());
    transport_.ReadReport(reply_.data(), ShortWaitMs);
    return passed;
}

int WriterCommands::GetFirmwareVersion(int& major, int& minor) {
    Payload payload{};
    std::copy(VersionRequestPayload.begin(), VersionRequestPayload.end(),
              payload.begin() + PayloadData);
    // The request goes out twice and only the second reply is used; it must also repeat the op
    // code. Otherwise both numbers become 255.
    Step(payload, OpGetVersion, ShortWaitMs, 0);
    if (Step(payload, OpGetVersion, ShortWaitMs, 0) != 0 && reply_[PayloadOp] == OpGetVersion) {
        major = reply_[5];
        minor = reply_[6];
    } else {
        major = 255;
        minor = 255;
    }
    return major;
}

int WriterCommands::LeaveBootMode() {
    Payload payload{};
    return Step(payload, OpLeaveBoot, ShortWaitMs, 0);
}

int WriterCommands::EnterBootMode() {
    Payload payload{};
    return Step(payload, OpEnterBoot, ShortWaitMs, 0);
}

bool WriterCommands::HasDetectTag() const {
    return std::equal(DetectTag.begin(), DetectTag.end(), reply_.begin() + 5);
}

// The three steps share one payload, so the chip id in byte 5 goes along each time. Only the reply
// to the last one decides.
bool WriterCommands::Detect(Payload& payload) {
    Step(payload, OpSetChip, ShortWaitMs, 100);
    Step(payload, OpDetectChip, DetectWaitMs, 100);
    return Step(payload, OpGetResult, DetectWaitMs, 100) != 0 && HasDetectTag();
}

bool WriterCommands::DetectChip(uint8_t chipId, uint8_t result[2]) {
    Payload payload{};
    payload[5] = chipId;
    if (!Detect(payload)) return false;
    result[0] = reply_[7];
    result[1] = reply_[8];
    return true;
}

bool WriterCommands::SelectChip(uint8_t chipId, int startAddress, bool forced) {
    Payload payload{};
    payload[5] = chipId;
    payload[6] = forced ? 1 : 0;
    // Detect stands first so that it runs even when forced; forcing only ignores its outcome.
    if (!Detect(payload) && !forced) {
        std::fprintf(out_, "IC Test Fail\n");
        return false;
    }
    // Access is ended and begun again before the address is set, the same pair that ResetAddress
    // sends to go back to the start.
    Step(payload, OpAccessEnd, ShortWaitMs, 10);
    Step(payload, OpAccessBegin, ShortWaitMs, 10);
    SetAddress(startAddress);
    return true;
}

void WriterCommands::ResetAddress() {
    Payload payload{};
    Step(payload, OpAccessEnd, ShortWaitMs, 10);
    Step(payload, OpAccessBegin, ShortWaitMs, 10);
}

void WriterCommands::SetAddress(int count) {
    // Zero sends no report, so the counter stays where it is; going back to the start takes
    // ResetAddress.
    if (count == 0) return;
    Payload payload{};
    PutLe32(payload.data() + 5, static_cast<uint32_t>(count));
    // The wait grows with the distance, by 1 ms for each 500 counts: 1048576 gives 2097 + 1000 =
    // 3097 ms.
    Step(payload, OpSetAddress, count / 500 + 1000, 10);
}

int WriterCommands::MeasureFrequency(uint8_t code) {
    Payload payload{};
    payload[5] = code;
    Step(payload, OpMeasureFreq, MeasureWaitMs, 10);
    if (Step(payload, OpGetResult, MeasureResultWaitMs, 100) == 0) return 0;
    // Counts are used only if the reply has the tag, the closing word and the code that was asked
    // for, so an answer to another measurement gives 0.
    const bool valid = std::equal(FreqReplyTag.begin(), FreqReplyTag.end(), reply_.begin() + 5) &&
                       Le16(reply_.data() + 17) == FreqReplyWord && reply_[8] == code;
    if (!valid) return 0;
    return FrequencyFromCounts(Le16(reply_.data() + 9), Le16(reply_.data() + 11),
                               Le16(reply_.data() + 13), Le16(reply_.data() + 15));
}

uint8_t WriterCommands::WriteByte(uint8_t value) {
    Payload payload{};
    payload[PayloadCount] = 1;
    payload[5] = value;
    Step(payload, OpWriteBlock, ShortWaitMs, 10);
    Step(payload, OpStreamEnd, ShortWaitMs, 10);
    Step(payload, OpWriteEnd, ShortWaitMs, 10);
    Step(payload, OpStreamEnd, ShortWaitMs, 10);
    // This is the reply to the last step. If it did not come, the cleared buffer makes the result
    // 0.
    return reply_[5];
}

uint8_t WriterCommands::ReadByte() {
    Payload payload{};
    payload[PayloadCount] = 1;
    payload[5] = 0xFF;
    Step(payload, OpReadBlock, ShortWaitMs, 10);
    Step(payload, OpStreamEnd, ShortWaitMs, 10);
    // The byte comes with the reply to the stream end, not with the reply to the read request
    // before it.
    return reply_[5];
}

void WriterCommands::EndOperation() {
    Payload payload{};
    Step(payload, OpAccessEnd, ShortWaitMs, 10);
    // The payload is all zero, so this selects chip id 0; EndSimulate does the same for the
    // simulated chip.
    Step(payload, OpSetChip, ShortWaitMs, 100);
}

bool WriterCommands::SimulateChip(uint8_t chipId) {
    Payload payload{};
    payload[5] = chipId;
    Step(payload, OpSimSetChip, ShortWaitMs, 100);
    Step(payload, OpSimDetect, DetectWaitMs, 100);
    Step(payload, OpGetResult, ShortWaitMs, 10);
    return true;
}

void WriterCommands::EndSimulate() {
    Payload payload{};
    Step(payload, OpSimSetChip, ShortWaitMs, 100);
}

void WriterCommands::ShowProgress(int addressCounter, int lastAddress, int state) {
    static const char spinner[] = "|/-\\|/-\\";
    static const char* const states[] = {"< In Progress >", "< Complete OK >", "<  End Error  >"};
    const char* word = state >= 0 && state <= 2 ? states[state] : "";
    // The carriage return redraws the same line. The mask keeps both indexes within the eight
    // characters, also once spinDown_ is negative: -1 & 7 is 7.
    std::fprintf(out_, "\r[%c%c] Address Counter = %06X -> %06X(hex) %s.", spinner[spinUp_ & 7],
                 spinner[spinDown_ & 7], static_cast<unsigned>(addressCounter),
                 static_cast<unsigned>(lastAddress), word);
    ++spinUp_;
    --spinDown_;
    // The line has no line break, so a line-buffered console would hold it back without the flush.
    std::fflush(out_);
}

}  // namespace qelo::writer
