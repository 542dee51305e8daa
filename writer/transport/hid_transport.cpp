#include "writer/transport/hid_transport.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qelo::writer {
namespace {

constexpr int FlushShortReads = 4;
constexpr int FlushShortTimeoutMs = 50;
constexpr int FlushLongTimeoutMs = 250;

}  // namespace

HidTransport::HidTransport(HidBackend& backend, int openProbeTimeoutMs)
    : backend_(backend), openProbeTimeoutMs_(openProbeTimeoutMs) {}

HidTransport::~HidTransport() {
    HidClose();
}

bool HidTransport::HidOpen(int vendorId, int productId, unsigned inputBuffers, int askedStages,
                           bool syncMode) {
    syncMode_ = syncMode;
    hidStatus_ = 0;
    answeredSinceOpen_ = false;
    restartAsked_ = false;
    permissionHint_.clear();
    CloseDeviceList();
    HidClose();

    std::vector<std::string> paths;
    if (!backend_.ListDevices(paths)) {
        hidStatus_ = -1;
        return false;
    }
    hidStatus_ = 1;
    bool found = false;
    for (const std::string& path : paths) {
        // The list holds each interface's path: there is no detail record to allocate or read.
        hidStatus_ = 3;
        std::string problem;
        port_ = backend_.Open(path, problem);
        if (!port_) {
            if (!problem.empty()) permissionHint_ = problem;
            hidStatus_ = -4;
            continue;
        }
        hidStatus_ = 4;
        uint16_t vendor = 0, product = 0;
        if (!port_->GetAttributes(vendor, product)) {
            hidStatus_ = -5;
            HidClose();
            continue;
        }
        hidStatus_ = 5;
        if (vendor == vendorId && product == productId) {
            hidStatus_ = 6;
            found = true;
            break;
        }
        hidStatus_ = -6;
        HidClose();
    }
    if (found) {
        const unsigned accepted = SetInputBuffers(inputBuffers);
        if (accepted == 0 || accepted == 1) {
            hidStatus_ = -8;
            HidClose();
            found = false;
        } else {
            hidStatus_ = 8;
        }
    }
    // Reads with time-outs need no event object here; the step always succeeds.
    if (found && !syncMode_) hidStatus_ = 7;
    if (found) Negotiate(askedStages, openProbeTimeoutMs_);
    CloseDeviceList();
    return found;
}

void HidTransport::HidClose() {
    port_.reset();
}

// The device list is a plain vector of paths: nothing stays held that would need releasing.
void HidTransport::CloseDeviceList() {}

unsigned HidTransport::SetInputBuffers(unsigned count) {
    if (!port_) return 0;
    if (count == 0) return GetInputBuffers();
    for (unsigned n = count == 1 ? 128 : count; n > 1; n >>= 1) {
        if (port_->SetNumInputBuffers(n)) {
            inputBuffers_ = n;
            return n;
        }
    }
    return 0;
}

unsigned HidTransport::GetInputBuffers() {
    unsigned count = 0;
    if (!port_ || !port_->GetNumInputBuffers(count)) count = 0;
    inputBuffers_ = count;
    return count;
}

int HidTransport::NegotiatePipeStages(int askedStages) {
    return Negotiate(askedStages, ProbeTimeoutMs);
}

int HidTransport::UpdaterNegotiatePipeStages(int askedStages) {
    return Negotiate(askedStages, UpdaterProbeTimeoutMs);
}

int HidTransport::Negotiate(int askedStages, int readTimeoutMs) {
    if (syncMode_) {
        pipeStages_ = 1;
        return 1;
    }
    const int buffers = static_cast<int>(inputBuffers_);
    int depth = askedStages > 0 ? std::min(askedStages, buffers) : buffers;
    uint8_t reply[PayloadSize];
    while (depth > 1) {
        ReadReport(reply, readTimeoutMs);
        int sent = 0;
        while (sent < depth) {
            if (!WriteReport(ProbePayload(static_cast<uint8_t>(sent)).data())) break;
            ++sent;
        }
        bool passed = sent == depth;
        // Every reply owed is read, even after a missing or stale one, so that a fault spoils
        // only this trial and leaves nothing of it queued for the next. A device that has
        // answered nothing since the open is not answering this trial either: its remaining
        // replies would only cost their waits.
        for (int i = 0; i < sent; ++i) {
            if (ReadReport(reply, readTimeoutMs) == 0) {
                passed = false;
                if (!answeredSinceOpen_) break;
            } else if (i > 0 && static_cast<int8_t>(reply[ProbeSequenceByte]) != i - 1) {
                passed = false;
            }
        }
        if (passed) {
            pipeStages_ = depth;
            break;
        }
        depth >>= 1;
    }
    return pipeStages_;
}

void HidTransport::FlushInput() {
    if (syncMode_) return;
    uint8_t reply[PayloadSize];
    for (int i = 0; i < FlushShortReads; ++i) ReadReport(reply, FlushShortTimeoutMs);
    for (unsigned i = 0; i < inputBuffers_; ++i)
        if (ReadReport(reply, FlushLongTimeoutMs) == 0) break;
}

bool HidTransport::WriteReport(const uint8_t* payload) {
    if (!port_) return false;
    if (payload[PayloadOp] == OpEnterBoot || payload[PayloadOp] == OpLeaveBoot)
        restartAsked_ = true;
    Report report{};
    std::memcpy(report.data() + 1, payload, PayloadSize);
    const bool written = port_->Write(report.data(), report.size());
    NoteVanishedDevice(false);
    return written;
}

// A device that went may still have replies queued: the port knows it is gone before a read
// finds nothing more, and a tool may read no more once its writes fail.
void HidTransport::NoteVanishedDevice(bool readFoundItGone) {
    if (!restartAsked_ && (readFoundItGone || port_->Vanished())) deviceVanished_ = true;
}

ReadResult HidTransport::ReadWithTimeout(uint8_t* buffer, int length, int timeoutMs) {
    ReadResult r = port_->Read(buffer, static_cast<size_t>(length), timeoutMs);
    if (r.status == ReadStatus::Data)
        answeredSinceOpen_ = true;
    else
        lastReadStatus_ = r.status;
    NoteVanishedDevice(r.status == ReadStatus::Disconnected);
    return r;
}

int HidTransport::ReadReport(uint8_t* payload, int timeoutMs) {
    if (!port_) return 0;
    Report report{};
    const ReadResult r =
        ReadWithTimeout(report.data(), ReportSize,
                        syncMode_ && answeredSinceOpen_ ? SyncModeReadLimitMs : timeoutMs);
    if (r.status != ReadStatus::Data || r.bytes < 2) return 0;
    std::memcpy(payload, report.data() + 1, r.bytes - 1);
    return r.bytes - 1;
}

bool HidTransport::ReadReportRaw(uint8_t* buffer, int length) {
    if (!port_) return false;
    const ReadResult r = ReadWithTimeout(buffer, length, RawReadTimeoutMs);
    return r.status == ReadStatus::Data && r.bytes > 1;
}

bool HidTransport::ReadReportBlocking(uint8_t* buffer, int length) {
    if (!port_) return false;
    const ReadResult r = ReadWithTimeout(buffer, length, SyncModeReadLimitMs);
    return r.status == ReadStatus::Data && r.bytes > 1;
}

const char* HidTransport::GetHidStatusText(char* text) const {
    return std::strcpy(text, HidStatusText(hidStatus_));
}

std::string HidTransport::GetManufacturerString() const {
    return port_ ? port_->Manufacturer() : std::string();
}

std::string HidTransport::GetProductString() const {
    return port_ ? port_->Product() : std::string();
}

}  // namespace qelo::writer
