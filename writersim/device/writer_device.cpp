#include "writersim/device/writer_device.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/new_file.h"
#include "platform/own_folder.h"
#include "platform/regular_file.h"
#include "platform/replaced_file.h"
#include "writer/protocol/proof_values.h"

namespace qelo::writersim {

// What host and device share: the proof values and the firmware seal, ours to choose.
using writer::DetectTag;
using writer::FirmwareSealedSize;
using writer::FreqReplyTag;
using writer::FreqReplyWord;
using writer::SealedFirmwareVersion;
using writer::SealFirmware;
using writer::SyncAnswer;
using writer::VersionRequestPayload;

namespace {

constexpr uint8_t BootVersionMajor = BootModeFlag | 0x01;
constexpr uint8_t BootVersionMinor = 0x02;
constexpr uint8_t ReadRefused = 0x7F;  // count of a read-protected chip's answer: no data
constexpr int64_t MaxBusyMs = 24 * 3600 * 1000;

// The device drives a chip with the algorithm of its series: an id of that series' table
// selects it; an id in no table selects nothing.
bool DrivesChip(uint8_t chipId, const ChipModel& chip) {
    const ChipModel* model = FindChipModelById(chipId);
    return model && model->series == chip.series;
}

// The synchronization report as the protocol fixes it: count 62, the pattern's text, and in
// [3] and [4] two digits, the first one more than the second.
bool IsSyncReport(const Payload& in) {
    for (int i = 2; i < PayloadSize; ++i)
        if (i != 3 && i != 4 && in[i] != static_cast<uint8_t>(SyncPattern[i])) return false;
    return in[PayloadCount] == SyncTextLength && in[4] >= '0' && in[4] <= '8' && in[3] == in[4] + 1;
}

bool IsVersionRequest(const Payload& in) {
    return std::equal(VersionRequestPayload.begin(), VersionRequestPayload.end(),
                      in.begin() + PayloadData);
}

// A pipe probe of any sequence number.
bool IsProbe(const Payload& in) {
    return in[PayloadOp] == OpStreamEnd && in[PayloadCount] == 1 &&
           std::memcmp(in.data() + 2, ProbeText + 2, ProbeSequenceByte - 2) == 0;
}

}  // namespace

double OscillatorCount(uint8_t code) {
    return 235.0 + (static_cast<int>(code) - 37) * 5.4;
}

double OscillatorCount(const std::vector<OscillatorPoint>& curve, uint8_t code) {
    if (curve.empty()) return OscillatorCount(code);
    if (code <= curve.front().code) return curve.front().count;
    if (code >= curve.back().code) return curve.back().count;
    const auto upper = std::find_if(curve.begin(), curve.end(),
                                    [code](const OscillatorPoint& p) { return p.code >= code; });
    const OscillatorPoint& a = *(upper - 1);
    const OscillatorPoint& b = *upper;
    return a.count + (b.count - a.count) * (code - a.code) / (b.code - a.code);
}

WriterDevice::WriterDevice(const SimOptions& options)
    : options_(options),
      inBoot_(options.startInBoot),
      appVersion_{options.firmwareMajor, options.firmwareMinor},
      store_(FirmwareImageSize, 0xFF),
      recordWritten_(FirmwareSealedSize / BootRecordSize, true) {
    if (!options_.chip.empty()) inserted_ = FindChipModelByName(options_.chip.c_str());
    if (inserted_) chip_.assign(static_cast<size_t>(inserted_->lastAddress) + 1, 0xFF);
    std::fill(store_.begin(), store_.begin() + FirmwareSealedSize, 0x00);
    SealFirmware(store_.data(), appVersion_);
}

bool WriterDevice::LoadChip(std::string& error) {
    if (!options_.chip.empty() && !inserted_) {
        error = "unknown chip model \"" + options_.chip + "\"";
        return false;
    }
    if (options_.chipFile.empty()) return true;
    if (!inserted_) {
        error = options_.chipFile + ": no chip is inserted to take this content";
        return false;
    }
    // A FIFO would hold the simulator before it listens, a device might never end.
    platform::RegularFile opened = platform::RegularFile::Open(options_.chipFile, O_RDONLY);
    // The reason reads on from the name: "cannot be opened: ...", "is a FIFO, ...".
    const auto refuse = [&](const std::string& reason) {
        error = options_.chipFile + ": the chip content file " + reason;
        return false;
    };
    if (!opened.ok()) return refuse(opened.error());
    // One byte more than the chip holds tells a file that is too large.
    std::vector<uint8_t> data(chip_.size() + 1);
    const ssize_t got = opened.Read(data.data(), data.size());
    // A read that fails is no end of the file: its content must not be taken for blank.
    if (got < 0) return refuse(std::string("cannot be read: ") + std::strerror(errno));
    const size_t n = static_cast<size_t>(got);
    if (n > chip_.size()) {
        error = options_.chipFile + ": holds more than the " + std::to_string(chip_.size()) +
                " bytes of a " + inserted_->name;
        return false;
    }
    std::copy(data.begin(), data.begin() + static_cast<long>(n), chip_.begin());
    return true;
}

bool WriterDevice::SaveOutcome(const std::string& problem, std::string& error) const {
    if (!problem.empty()) error = options_.saveFile + ": cannot save the chip content: " + problem;
    return problem.empty();
}

bool WriterDevice::CanSaveChip(std::string& error) const {
    if (options_.saveFile.empty() || !inserted_) return true;
    // The socket is made later, in the save's place: the save at the end would find a socket. The
    // check makes the save's file for a moment, so a socket path that leads there is caught too.
    const std::string socketPath = options_.socketPath;
    return SaveOutcome(platform::ReplacementProblem(
                           options_.saveFile,
                           [&socketPath](const platform::FileIdentity& save) -> std::string {
                               const auto socket = platform::IdentityOfPath(socketPath);
                               return platform::SameFile(socket, save) ? "it is the socket" : "";
                           }),
                       error);
}

bool WriterDevice::SaveChip(std::string& error, std::string* warning) const {
    if (options_.saveFile.empty() || !inserted_) return true;
    std::string late;
    const bool saved = SaveOutcome(
        platform::ReplaceFile(options_.saveFile, chip_.data(), chip_.size(), &late), error);
    if (warning && !late.empty()) *warning = options_.saveFile + ": " + late;
    return saved;
}

bool WriterDevice::KeepChip(std::string& kept, std::string& error) const {
    // The state folder first: the runtime folder goes with the session, whose end may well be
    // what stopped the simulator.
    const platform::OwnFolder folder =
        platform::OpenOwnFolder("qelwritersim", platform::FolderLife::Lasting);
    if (!folder) {
        error = "no folder of this user's own: " + folder.error;
        return false;
    }
    std::string name;
    const std::string problem =
        platform::WriteNewFile(folder.fd.get(), "chip-", ".bin", chip_.data(), chip_.size(), name);
    if (!problem.empty()) {
        error = folder.path + ": " + problem;
        return false;
    }
    kept = folder.path + "/" + name;
    return true;
}

unsigned WriterDevice::MaxInputBuffers() const {
    unsigned limit = MaxInputReports;
    for (const Fault& f : options_.faults)
        if (f.kind == FaultKind::MaxBuffers) limit = std::min(limit, static_cast<unsigned>(f.n));
    return limit;
}

const Fault* WriterDevice::FindFault(FaultKind kind, int n) const {
    for (const Fault& f : options_.faults)
        if (f.kind == kind && f.n == n) return &f;
    return nullptr;
}

bool WriterDevice::HasFault(FaultKind kind) const {
    return std::any_of(options_.faults.begin(), options_.faults.end(),
                       [kind](const Fault& f) { return f.kind == kind; });
}

bool WriterDevice::Silent() const {
    return std::any_of(options_.faults.begin(), options_.faults.end(), [this](const Fault& f) {
        return f.kind == FaultKind::Silent && f.n <= restarts_;
    });
}

void WriterDevice::Complain(const char* format, ...) const {
    if (!options_.verbose) return;
    std::fprintf(stderr, "report %llu: ", static_cast<unsigned long long>(reportCount_));
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// Into or out of the boot loader: the device drops off the bus after its reply.
void WriterDevice::Restart(DeviceAnswer& answer) {
    ++restarts_;
    answer.reenumerate = true;
    if (const Fault* f = FindFault(FaultKind::StayAway, restarts_)) {
        if (f->delayMs == StayAwayForGood) {
            unplugged_ = true;
            Complain("restart %d: the device does not come back (fault stay-away)", restarts_);
        } else {
            answer.absentMs = f->delayMs;
            Complain("restart %d: the device stays away %d ms (fault stay-away)", restarts_,
                     f->delayMs);
        }
    }
}

DeviceAnswer WriterDevice::HandleReport(const uint8_t* report, size_t length, int64_t nowMs) {
    DeviceAnswer answer;
    if (unplugged_) {
        answer.hasReply = false;
        return answer;
    }
    ++reportCount_;
    Payload in{};
    if (length > 1) std::memcpy(in.data(), report + 1, std::min<size_t>(length - 1, PayloadSize));
    if (options_.verbose)
        std::fprintf(stderr, "report %llu: op %02X count %u\n",
                     static_cast<unsigned long long>(reportCount_), in[PayloadOp],
                     in[PayloadCount]);
    if (Silent()) {
        Complain("not answered (fault silent)");
        answer.hasReply = false;
        return answer;
    }
    // A report that comes while the device measures or moves its address counter waits until
    // that is done; so does its reply.
    doneMs_ = std::max(nowMs, busyUntilMs_);

    if (!inBoot_ && (in[PayloadOp] == OpReadBlock || in[PayloadOp] == OpWriteBlock) &&
        FindFault(FaultKind::Disconnect, ++blockReports_)) {
        unplugged_ = true;
        answer.hasReply = false;
        answer.disconnect = true;
        return answer;
    }

    const bool wasBoot = inBoot_;
    const Payload response = inBoot_ ? RespondBoot(in, answer) : Respond(in, answer);
    Payload out = owed_;
    owed_ = response;
    if (HasFault(FaultKind::NoLag) && IsProbe(in)) out = response;
    if (in[PayloadOp] == OpSyncTest) {
        if (in[3] == '1' && in[4] == '0') ++syncTests_;
        if (FindFault(FaultKind::SyncEcho, in[3] - '1') ||
            (in[3] == '2' && FindFault(FaultKind::SyncTest, syncTests_))) {
            out[3] ^= 0xFF;
            Complain("wrong synchronization echo (fault)");
        }
    }
    if (wasBoot && (in[PayloadOp] == OpBootWrite || in[PayloadOp] == OpBootWriteLast) &&
        FindFault(FaultKind::BootEcho, bootRecord_ - 1))
        out[PayloadData] ^= 0xFF;
    if (answer.reenumerate) owed_.fill(0);

    answer.reply[0] = 0;
    std::copy(out.begin(), out.end(), answer.reply.begin() + 1);
    busyUntilMs_ = std::max(busyUntilMs_, doneMs_);
    // Jumps far beyond any chip would keep a device busy for days; a day is past every wait.
    answer.delayMs = static_cast<int>(std::min<int64_t>(doneMs_ - nowMs, MaxBusyMs));
    if (FindFault(FaultKind::DropReply, static_cast<int>(reportCount_))) answer.hasReply = false;
    if (const Fault* f = FindFault(FaultKind::DelayReply, static_cast<int>(reportCount_)))
        answer.delayMs += f->delayMs;
    return answer;
}

// What the firmware and the boot loader answer alike. A synchronization report or a version
// request without its proofs gets an answer of zeros: no echo, no version.
bool WriterDevice::RespondCommon(const Payload& in, Payload& r) const {
    switch (in[PayloadOp]) {
        case OpStreamEnd:
            r = in;
            return true;
        case OpSyncTest:
            if (!IsSyncReport(in)) {
                Complain("synchronization report without its pattern: no echo");
                return true;
            }
            r = in;
            r[3] = SyncAnswer(in[3]);
            r[4] = SyncAnswer(in[4]);
            return true;
        case OpGetVersion:
            if (!IsVersionRequest(in)) {
                Complain("version request without its proof bytes: no version");
                return true;
            }
            r = Version();
            return true;
        default:
            return false;
    }
}

Payload WriterDevice::Respond(const Payload& in, DeviceAnswer& answer) {
    const uint8_t op = in[PayloadOp];
    // Programming is complete only with OpWriteEnd; any other step in between abandons it.
    if (!pending_.empty() && op != OpWriteBlock && op != OpStreamEnd && op != OpWriteEnd) {
        Complain("op %02X before OpWriteEnd: %zu bytes not programmed", op, pending_.size());
        pending_.clear();
    }
    Payload r{};
    if (RespondCommon(in, r)) return r;
    r[PayloadOp] = op;
    switch (op) {
        case OpGetResult:
            r = result_;
            r[PayloadOp] = OpGetResult;
            return r;
        case OpSetChip:
            selectedId_ = in[5];
            accessEnded_ = false;
            if (selectedId_ != 0 && inserted_ && !DrivesChip(selectedId_, *inserted_))
                Complain("chip id %02X is not one of the inserted chip's series: nothing selected",
                         selectedId_);
            return r;
        case OpDetectChip:
            result_ = Detect(in[5]);
            return result_;
        case OpAccessEnd:
            accessEnded_ = true;
            lagByte_ = 0xFF;
            return r;
        case OpAccessBegin:
            if (accessEnded_) counter_ = 0;
            accessEnded_ = false;
            return r;
        case OpSetAddress: {
            const uint32_t jump = LittleEndian<4>(in.data() + 5);
            counter_ += jump;
            doneMs_ += jump / AddressJumpBytesPerMs;
            return r;
        }
        case OpReadBlock:
            return ReadBlock(in);
        case OpWriteBlock:
            return WriteBlock(in);
        case OpWriteEnd:
            for (const auto& [address, value] : pending_) ProgramChipByte(address, value);
            pending_.clear();
            r[PayloadData] = lagByte_;
            return r;
        case OpSimSetChip:
            simulatedId_ = in[5];
            return r;
        case OpSimDetect: {
            const ChipModel* model = FindChipModelById(simulatedId_);
            result_ = Payload{};
            if (model) {
                std::copy(DetectTag.begin(), DetectTag.end(), result_.begin() + 5);
                result_[7] = model->detectCode;
                result_[8] = 1;
            }
            return result_;
        }
        case OpMeasureFreq:
            result_ = Measure(in[5]);
            busyUntilMs_ = doneMs_ + MeasureMs;
            return result_;
        case OpEnterBoot:
            inBoot_ = true;
            Restart(answer);
            return r;
        case OpLeaveBoot:
            Restart(answer);
            return r;
        default:
            return r;
    }
}

Payload WriterDevice::RespondBoot(const Payload& in, DeviceAnswer& answer) {
    Payload r{};
    if (RespondCommon(in, r)) return r;
    r[PayloadOp] = in[PayloadOp];
    switch (in[PayloadOp]) {
        case OpBootErase:
            BootErase(in);
            return r;
        case OpBootWrite:
        case OpBootWriteLast:
            if (in[PayloadCount] > BootRecordSize) {
                ++bootRecord_;
                Complain("boot record of %d bytes refused: at most %d", in[PayloadCount],
                         BootRecordSize);
                return r;
            }
            BootWrite(in);
            r = in;
            std::fill(r.begin() + 2, r.begin() + 5, 0);
            return r;
        case OpLeaveBoot:
            LeaveBootLoader();
            Restart(answer);
            return r;
        case OpEnterBoot:
            Restart(answer);
            return r;
        default:
            return r;
    }
}

Payload WriterDevice::Version() const {
    Payload r{};
    r[PayloadOp] = OpGetVersion;
    r[5] = inBoot_ ? BootVersionMajor : appVersion_.major;
    r[6] = inBoot_ ? BootVersionMinor : appVersion_.minor;
    return r;
}

// A chip answers detection when it sits in the socket and the selected id belongs to its
// series (the device drives each series with its own algorithm).
Payload WriterDevice::Detect(uint8_t chipId) const {
    Payload r{};
    r[PayloadOp] = OpDetectChip;
    if (!inserted_ || !DrivesChip(chipId, *inserted_)) return r;
    std::copy(DetectTag.begin(), DetectTag.end(), r.begin() + 5);
    r[7] = inserted_->detectCode;
    r[8] = chipId == inserted_->chipId ? 1 : 0;
    return r;
}

Payload WriterDevice::Measure(uint8_t code) {
    Payload r{};
    r[PayloadOp] = OpMeasureFreq;
    if (!ChipReachable() || inserted_->series != ChipSeries::Series3K) return r;
    std::copy(FreqReplyTag.begin(), FreqReplyTag.end(), r.begin() + 5);
    r[8] = code;
    // A failed measurement leaves the counts at 0.
    if (FindFault(FaultKind::MeasureFail, code)) {
        Complain("the measurement at code %d fails (fault measure-fail)", code);
    } else {
        // Four gates of the counter, dithered by a quarter count each, average to the count.
        const double count = OscillatorCount(options_.oscillator, code);
        for (int i = 0; i < 4; ++i) {
            const double c = std::min(std::floor(count + i / 4.0), 65535.0);
            PutLittleEndian<2>(r.data() + 9 + 2 * i, static_cast<uint16_t>(c));
        }
    }
    PutLittleEndian<2>(r.data() + 17, FreqReplyWord);
    return r;
}

bool WriterDevice::ChipReachable() const {
    return inserted_ && DrivesChip(selectedId_, *inserted_);
}

// Without a chip the device's data lines read low.
uint8_t WriterDevice::ReadChipByte(uint32_t address) const {
    if (!ChipReachable()) return 0x00;
    return address < chip_.size() ? chip_[address] : 0xFF;
}

// What the byte at address reads once value is programmed there.
uint8_t WriterDevice::ProgrammedByte(uint32_t address, uint8_t value) const {
    if (!ChipReachable() || address >= chip_.size()) return ReadChipByte(address);
    return options_.otp ? static_cast<uint8_t>(chip_[address] & value) : value;
}

void WriterDevice::ProgramChipByte(uint32_t address, uint8_t value) {
    if (!ChipReachable() || address >= chip_.size()) return;
    chip_[address] = ProgrammedByte(address, value);
}

// The bytes the 3K tool's read-protect probe reads: System Information length L - 8 and L - 7,
// L taken from the chip's own first two bytes.
bool WriterDevice::ReadProtected(uint32_t first, int count) const {
    if (!options_.readProtected || !ChipReachable() || chip_.size() < 2) return false;
    const uint32_t length = (LittleEndian<2>(chip_.data()) & 0x3FFFu) * 2;
    if (length < 8) return false;
    const uint32_t probe = length - 8;
    return first <= probe + 1 && probe < first + static_cast<uint32_t>(count);
}

Payload WriterDevice::ReadBlock(const Payload& in) {
    Payload r{};
    r[PayloadOp] = OpReadBlock;
    const int count = in[PayloadCount];
    if (count > ChunkSize) {
        Complain("read of %d bytes refused: at most %d a report", count, ChunkSize);
        return r;
    }
    if (ReadProtected(counter_, count)) {
        Complain("read at %06X refused: the chip is read-protected", counter_);
        r[PayloadCount] = ReadRefused;
        return r;
    }
    r[PayloadCount] = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) r[PayloadData + i] = ReadChipByte(counter_++);
    return r;
}

// The bytes wait for OpWriteEnd. The answer reads them back as they will stand, one byte behind:
// the byte that ends one report opens the answer to the next, and OpWriteEnd gives the last one.
Payload WriterDevice::WriteBlock(const Payload& in) {
    Payload r{};
    r[PayloadOp] = OpWriteBlock;
    const int count = in[PayloadCount];
    if (count > ChunkSize) {
        Complain("write of %d bytes refused: at most %d a report", count, ChunkSize);
        return r;
    }
    r[PayloadCount] = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        const uint32_t address = counter_++;
        const uint8_t value = in[PayloadData + i];
        pending_.emplace_back(address, value);
        r[PayloadData + i] = lagByte_;
        lagByte_ = ProgrammedByte(address, value);
    }
    return r;
}

// Erase works on whole kilobytes inside the window; the last kilobyte is the boot loader's own.
void WriterDevice::BootErase(const Payload& in) {
    const int64_t start = LittleEndian<3>(in.data() + PayloadAddress);
    const int64_t end = start + in[PayloadCount] * 1024;
    const int64_t from = std::max<int64_t>(start, BootWindowStart) - BootWindowStart;
    const int64_t to =
        std::min<int64_t>(end, BootWindowStart + FirmwareSealedSize) - BootWindowStart;
    if (from < to) {
        std::fill(store_.begin() + from, store_.begin() + to, 0xFF);
        std::fill(recordWritten_.begin() + from / BootRecordSize,
                  recordWritten_.begin() + (to - 1) / BootRecordSize + 1, false);
    }
    bootRecord_ = 0;
}

void WriterDevice::BootWrite(const Payload& in) {
    ++bootRecord_;
    const uint32_t address = LittleEndian<3>(in.data() + PayloadAddress);
    const int count = in[PayloadCount];
    for (int i = 0; i < count; ++i) {
        const uint32_t a = address + static_cast<uint32_t>(i);
        if (a < BootWindowStart || a >= BootWindowStart + FirmwareSealedSize) continue;
        store_[a - BootWindowStart] &= in[PayloadData + i];  // flash: bits only clear
    }
    if (count == BootRecordSize && address % BootRecordSize == 0 && address >= BootWindowStart &&
        address < BootWindowStart + FirmwareSealedSize)
        recordWritten_[(address - BootWindowStart) / BootRecordSize] = true;
}

// The boot loader starts the firmware only when the store holds a complete, sealed download;
// otherwise it keeps running itself.
void WriterDevice::LeaveBootLoader() {
    const bool complete =
        std::all_of(recordWritten_.begin(), recordWritten_.end(), [](bool w) { return w; });
    const auto version = SealedFirmwareVersion(store_.data());
    if (!complete || !version) return;
    appVersion_ = *version;
    inBoot_ = false;
}

}  // namespace qelo::writersim
