// The operations of the function words, each run on the chip the driver selected.
#include <algorithm>
#include <cstdint>

#include "writer/tool/freq_record.h"
#include "writer/tool/writer_driver.h"

namespace qelo::writer {
namespace {

// The write test works on one bit of these two ROM addresses.
constexpr int TestFirst = 6;
constexpr int TestLast = 7;
constexpr int ProbeFromEnd = 8;  // the read-protect probe reads L-8 .. L-7
constexpr int MarkerFromEnd = 8;  // the compare looks for the SlaveMarker at L-8

}  // namespace

// Every case leaves its verdict in passed_; an unknown function counts as failed. The label is
// cleared first because the frequency list and the default case set none.
void WriterDriver::RunOperation() {
    operationLabel_ = "";
    switch (func_) {
        case FuncBlank:
            BlankCheck("Blank-Check", CmpSkipOptionBytes);
            break;
        case FuncEmpty:
            BlankCheck("Empty-Check", 0);
            break;
        case FuncProgram:
            ProgramChip(false);
            break;
        case FuncSlave:
            ProgramChip(true);
            break;
        case FuncVerify:
            VerifyChip(true);
            break;
        case FuncCheck:
            VerifyChip(false);
            break;
        case FuncTest:
            TestWrite();
            break;
        case FuncFreq:
            FrequencyList();
            break;
        default:
            passed_ = false;
            break;
    }
}

// FrequencyAdjust programs the ResCode byte with a value found by measuring the chip, which the
// image cannot know beforehand, so with the frequency option that byte must not count as a
// mismatch.
int WriterDriver::CompareFlags(int flags) const {
    return freqOption_ ? flags | CmpSkipResCode : flags;
}

// Returns false so that a caller can print the reason, clear the pass ratio and set its verdict in
// one statement.
bool WriterDriver::Abort(const char* why) {
    std::fprintf(out_, "\n[XX] Operation Aborted with %s!\n", why);
    passRatio_ = 0;
    return false;
}

// Keeps a broken stream apart from a completed compare that found differences: only the first
// prints the abort message and clears the ratio.
bool WriterDriver::CompareVerdict(bool streamCompleted) {
    if (!streamCompleted) return Abort("error");
    return errorCount_ == 0;
}

// No file is handed to the compare, so the chip is not held against an image. The two checks
// differ only in their flags: Blank-Check skips the option bytes, Empty-Check skips nothing.
void WriterDriver::BlankCheck(const char* label, int flags) {
    operationLabel_ = label;
    int first = rangeStart_, last = rangeEnd_;
    passed_ = CompareVerdict(streams_.ReadAndCompare(nullptr, first, last, passRatio_,
                                                     errorCount_, flags, infoLength_));
}

// Programs the range, compares it with the image and, on the 3K series, trims the oscillator last.
// The order matters: the trim burns a one-time byte, so it runs only on a chip whose contents have
// passed.
void WriterDriver::ProgramChip(bool slave) {
    operationLabel_ = slave ? "Slave-Check" : "Write-Check";
    int first = rangeStart_, last = rangeEnd_;
    image_.SeekRom(rangeStart_);
    // The marker goes where the compare looks for it, at L-8, never below its usual place.
    if (slave)
        streams_.SetSlaveMarkerAddress(std::max(infoLength_ - MarkerFromEnd, SlaveMarkerAddress));
    const bool programmed =
        streams_.ProgramFromImage(image_.file(), nullptr, OpWriteBlock, first, last, slave);
    // Done before the result is looked at, so the address is reset after a failed stream too.
    commands_.ResetAddress();
    if (!programmed) {
        passed_ = Abort("error");
        return;
    }
    commands_.SetAddress(rangeStart_);
    // Programming has moved the file position, so the image must go back to the range start along
    // with the chip's address, or the compare would set different bytes against each other.
    image_.SeekRom(rangeStart_);
    const int flags = slave ? CmpSkipOptionBytes | CmpAcceptMarker : CmpSkipOptionBytes;
    passed_ = CompareVerdict(streams_.ReadAndCompare(image_.file(), first, last, passRatio_,
                                                     errorCount_, CompareFlags(flags),
                                                     infoLength_));
    if (series_.series3k && passed_ && infoLength_ > FreqRecordOnlyAbove)
        passed_ = trim_.FrequencyAdjust(infoLength_, passRatio_);
}

void WriterDriver::VerifyChip(bool verify) {
    operationLabel_ = verify ? "Read-Verify" : "Check-Verify";
    // A read-protected chip refuses the read of its System Information block. A block too short
    // to hold the probed bytes has nothing to probe.
    if (series_.series3k && infoLength_ >= ProbeFromEnd) {
        // With a 44-byte block this reads addresses 36 and 37. The values are not looked at; only
        // whether the read succeeds counts, and any failure is reported as read protection.
        int first = infoLength_ - ProbeFromEnd, last = first + 1;
        uint8_t probe[2] = {};
        commands_.SetAddress(first);
        if (!streams_.ReadToMemory(probe, first, last)) {
            passed_ = Abort("read protect");
            return;
        }
    }
    // The probe left the chip's address inside the System Information block, so it is set anew
    // before the compare.
    commands_.ResetAddress();
    commands_.SetAddress(rangeStart_);
    image_.SeekRom(rangeStart_);
    int first = rangeStart_, last = rangeEnd_;
    const int flags = verify ? CmpSkipOptionBytes | CmpAcceptMarker : 0;
    passed_ = CompareVerdict(streams_.ReadAndCompare(image_.file(), first, last, passRatio_,
                                                     errorCount_, CompareFlags(flags),
                                                     infoLength_));
}

// Reads a word, clears one bit of it, programs it and reads it back. Each successful run uses up
// one bit of the test area, so the chip is changed for good.
void WriterDriver::TestWrite() {
    operationLabel_ = "Test-Write";
    passed_ = false;
    // passed_ is already false, so only the message, error count and ratio are left to set. The
    // count falls as the test gets further: 4 for phase 0, down to 1 for phase 3.
    const auto fail = [&](int phase, int errors) {
        std::fprintf(out_, "\n[XX] Operation Aborted with Test Write Phase %d!\n", phase);
        errorCount_ = errors;
        passRatio_ = 0;
    };
    int first = TestFirst, last = TestLast;
    uint8_t bytes[2] = {};
    commands_.SetAddress(TestFirst);
    if (!streams_.ReadToMemory(bytes, first, last)) return fail(0, 4);
    const uint16_t word = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    std::fprintf(out_, "Test Area [%d:%d] = %04Xh <Read Out>\n", TestFirst, TestLast, word);
    // A word of zero has no set bit left to clear, so the test cannot be made.
    if (word == 0) return fail(1, 3);
    // Clear the lowest set bit: a one-time chip can still take that.
    const uint16_t written = static_cast<uint16_t>(word & (word - 1));
    // Low byte first, matching how word was put together: 0xFFFF becomes 0xFFFE, so address 6 gets
    // 0xFE and address 7 keeps 0xFF.
    const uint8_t data[2] = {static_cast<uint8_t>(written), static_cast<uint8_t>(written >> 8)};

    commands_.ResetAddress();
    commands_.SetAddress(TestFirst);
    const bool programmed = streams_.ProgramFromMemory(data, first, last);
    commands_.ResetAddress();
    if (!programmed) return fail(2, 2);

    commands_.ResetAddress();
    commands_.SetAddress(TestFirst);
    uint8_t readBack[2] = {};
    if (!streams_.ReadToMemory(readBack, first, last) ||
        static_cast<uint16_t>(readBack[0] | readBack[1] << 8) != written)
        return fail(3, 1);
    std::fprintf(out_, "Test Area [%d:%d] = %04Xh <Write In>\n", TestFirst, TestLast, written);
    errorCount_ = 0;
    passRatio_ = 100;
    passed_ = true;
}

void WriterDriver::FrequencyList() {
    passed_ = trim_.FrequencyListing(passRatio_);
}

}  // namespace qelo::writer
