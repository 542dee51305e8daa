// The device layer under the HID transport: a back end lists and opens HID devices and keeps the
// platform's clock; a port moves whole reports. The hidraw back end serves real writers, the
// simulator back end a writer simulator's socket; the transport above cannot tell them apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelo::writer {

enum class ReadStatus { Data, Timeout, Error, Disconnected };

struct ReadResult {
    ReadStatus status = ReadStatus::Timeout;
    int bytes = 0;  // with Data: bytes delivered, report id included
};

// The number of input reports a driver queues for an open device, within what it accepts.
class InputBufferSetting {
  public:
    explicit InputBufferSetting(unsigned count) : count_(count) {}
    bool Set(unsigned count, unsigned most) {
        if (count < 2 || count > most) return false;
        count_ = count;
        return true;
    }
    unsigned Count() const { return count_; }

  private:
    unsigned count_;
};

class HidPort {
  public:
    virtual ~HidPort() = default;
    virtual bool GetAttributes(uint16_t& vendorId, uint16_t& productId) = 0;
    // The number of input reports queued for this open device; false when refused.
    virtual bool SetNumInputBuffers(unsigned count) = 0;
    virtual bool GetNumInputBuffers(unsigned& count) = 0;
    // One whole report, report id first.
    virtual bool Write(const uint8_t* report, size_t length) = 0;
    // Waits up to timeoutMs for one report; a time-out leaves nothing pending.
    virtual ReadResult Read(uint8_t* buffer, size_t length, int timeoutMs) = 0;
    // True once the device is known to be gone (unplugged, its node hung up, the peer closed),
    // also while reports it sent before are still there to be read.
    virtual bool Vanished() const { return false; }
    virtual std::string Manufacturer() = 0;
    virtual std::string Product() = 0;
};

class HidBackend {
  public:
    virtual ~HidBackend() = default;
    // The HID devices present now; false when the platform gives no list at all.
    virtual bool ListDevices(std::vector<std::string>& paths) = 0;
    // Opens one listed device for reading and writing. On failure, problem may name a fix the
    // user can apply (a permission that a udev rule grants).
    virtual std::unique_ptr<HidPort> Open(const std::string& path, std::string& problem) = 0;
    virtual void SleepMs(int ms) = 0;
    virtual int64_t NowMs() = 0;
};

// The back end of this process: the simulator whose socket QELO_HID_SIM names, else hidraw.
HidBackend& SystemHidBackend();

// sysfsDir holds a folder per hidraw node (with device/uevent), devDir the nodes themselves.
std::unique_ptr<HidBackend> MakeHidrawBackend(const std::string& sysfsDir = "/sys/class/hidraw",
                                              const std::string& devDir = "/dev");
std::unique_ptr<HidBackend> MakeSimSocketBackend(const std::string& socketPath);

}  // namespace qelo::writer
