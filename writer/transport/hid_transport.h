// The HID transport: finds the writer among the HID devices, opens it, negotiates how many
// reports may be in flight, and moves one report at a time. It prints nothing; callers learn
// how far an open got from HidStatus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "writer/device/hid_device.h"
#include "writer/protocol/protocol.h"

namespace qelo::writer {

// A blocking read in SyncMode still ends: a device that never answers must not hold a tool
// forever. The limit is longer than any reply the protocol waits for. A device that has not
// answered a single report since it was opened gets only the caller's wait, so that a writer
// that is found but never answers ends a tool in seconds, not minutes.
inline constexpr int SyncModeReadLimitMs = 20000;
inline constexpr int RawReadTimeoutMs = 3000;
// The wait for each pipe probe's reply: the writer tools', and the firmware updater's.
inline constexpr int ProbeTimeoutMs = 200;
inline constexpr int UpdaterProbeTimeoutMs = 100;

class HidTransport {
  public:
    // openProbeTimeoutMs: the probe wait of HidOpen's negotiation, ProbeTimeoutMs for the
    // writer tools, UpdaterProbeTimeoutMs (100) for the firmware updater.
    explicit HidTransport(HidBackend& backend, int openProbeTimeoutMs = ProbeTimeoutMs);
    ~HidTransport();
    HidTransport(const HidTransport&) = delete;
    HidTransport& operator=(const HidTransport&) = delete;

    // 1 for the Windows 95 family, 2 for the NT family; this platform reads with time-outs.
    static int GetPlatformId() { return 2; }

    bool HidOpen(int vendorId, int productId, unsigned inputBuffers, int askedStages,
                 bool syncMode);
    void HidClose();
    void CloseDeviceList();
    bool IsWriteHandleOpen() const { return port_ != nullptr; }
    bool IsReadHandleOpen() const { return port_ != nullptr; }
    bool IsControlHandleOpen() const { return port_ != nullptr; }

    unsigned SetInputBuffers(unsigned count);
    unsigned GetInputBuffers();
    int NegotiatePipeStages(int askedStages);
    int UpdaterNegotiatePipeStages(int askedStages);
    int GetPipeStages() const { return pipeStages_; }
    void FlushInput();

    bool WriteReport(const uint8_t* payload);
    int ReadReport(uint8_t* payload, int timeoutMs);
    bool ReadReportRaw(uint8_t* buffer, int length);
    // The block streams' read in SyncMode: one whole report, waiting up to SyncModeReadLimitMs.
    bool ReadReportBlocking(uint8_t* buffer, int length);

    // text holds at least 32 characters.
    const char* GetHidStatusText(char* text) const;
    std::string GetManufacturerString() const;
    std::string GetProductString() const;

    int HidStatus() const { return hidStatus_; }
    bool SyncMode() const { return syncMode_; }
    unsigned InputBuffers() const { return inputBuffers_; }
    // How the last read that delivered nothing ended.
    ReadStatus LastReadStatus() const { return lastReadStatus_; }
    // True once an open device went away unasked (unplugged, its node hung up, the simulator's
    // socket closed) at any time since this transport was made. A device that was told to enter
    // or leave its boot loader restarts: its going away until the next open is planned and not
    // counted.
    bool DeviceVanished() const { return deviceVanished_; }
    // A fix the user can apply when a writer was found but could not be opened; else empty.
    const std::string& PermissionHint() const { return permissionHint_; }

    void Sleep(int ms) { backend_.SleepMs(ms); }
    int64_t NowMs() { return backend_.NowMs(); }

  private:
    int Negotiate(int askedStages, int readTimeoutMs);
    ReadResult ReadWithTimeout(uint8_t* buffer, int length, int timeoutMs);
    void NoteVanishedDevice(bool readFoundItGone);

    HidBackend& backend_;
    int openProbeTimeoutMs_;
    std::unique_ptr<HidPort> port_;
    bool syncMode_ = false;
    unsigned inputBuffers_ = 2;
    int pipeStages_ = 1;
    int hidStatus_ = 0;
    ReadStatus lastReadStatus_ = ReadStatus::Timeout;
    bool answeredSinceOpen_ = false;
    bool restartAsked_ = false;
    bool deviceVanished_ = false;
    std::string permissionHint_;
};

// The text GetHidStatusText gives for a status value.
const char* HidStatusText(int status);

}  // namespace qelo::writer
