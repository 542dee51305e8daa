// Real writers through Linux hidraw. hidraw keeps a ring of 63 input reports per open file (a
// 64th is dropped), so this back end accepts input-buffer counts up to 63 and the transport's
// halving from 64 settles on 32.
#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/unique_fd.h"
#include "writer/device/fd_wait.h"
#include "writer/device/hid_device.h"
#include "writer/device/monotonic_clock.h"
#include "writer/protocol/protocol.h"

namespace qelo::writer {
namespace {

constexpr unsigned HidrawRingReports = 63;
constexpr char UdevRuleName[] = "udev/60-qelo-writer.rules";

// The vendor and product ids in a hidraw node's sysfs entry (HID_ID=0003:000004D8:0000FE08);
// false when the entry cannot be read.
bool ReadSysfsIds(const std::string& sysfsDir, const std::string& devicePath, uint16_t& vendorId,
                  uint16_t& productId) {
    const std::string name = devicePath.substr(devicePath.rfind('/') + 1);
    std::ifstream uevent(sysfsDir + "/" + name + "/device/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line.rfind("HID_ID=", 0) != 0) continue;
        unsigned bus = 0, vendor = 0, product = 0;
        if (std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) != 3) return false;
        vendorId = static_cast<uint16_t>(vendor);
        productId = static_cast<uint16_t>(product);
        return true;
    }
    return false;
}

// Errors by which a read or write learns that the device has been unplugged.
bool DeviceVanished(int error) {
    return error == ENODEV || error == EIO;
}

// Another HID device, known only by the ids sysfs gives: it is never opened, so that the
// search neither disturbs it nor holds its lock.
class ForeignPort : public HidPort {
  public:
    ForeignPort(uint16_t vendorId, uint16_t productId)
        : vendorId_(vendorId), productId_(productId) {}
    bool GetAttributes(uint16_t& vendorId, uint16_t& productId) override {
        vendorId = vendorId_;
        productId = productId_;
        return true;
    }
    bool SetNumInputBuffers(unsigned) override { return false; }
    bool GetNumInputBuffers(unsigned&) override { return false; }
    bool Write(const uint8_t*, size_t) override { return false; }
    ReadResult Read(uint8_t*, size_t, int) override { return {ReadStatus::Error, 0}; }
    std::string Manufacturer() override { return ""; }
    std::string Product() override { return ""; }

  private:
    uint16_t vendorId_;
    uint16_t productId_;
};

class HidrawPort : public HidPort {
  public:
    explicit HidrawPort(platform::UniqueFd fd) : fd_(std::move(fd)) {}

    bool GetAttributes(uint16_t& vendorId, uint16_t& productId) override {
        hidraw_devinfo info{};
        if (ioctl(fd_.get(), HIDIOCGRAWINFO, &info) < 0) return false;
        vendorId = static_cast<uint16_t>(info.vendor);
        productId = static_cast<uint16_t>(info.product);
        return true;
    }

    bool SetNumInputBuffers(unsigned count) override {
        return buffers_.Set(count, HidrawRingReports);
    }

    bool GetNumInputBuffers(unsigned& count) override {
        count = buffers_.Count();
        return true;
    }

    bool Write(const uint8_t* report, size_t length) override {
        if (vanished_) return false;
        for (;;) {
            const ssize_t n = write(fd_.get(), report, length);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && DeviceVanished(errno)) vanished_ = true;
            return n == static_cast<ssize_t>(length);
        }
    }

    ReadResult Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        if (vanished_) return {ReadStatus::Disconnected, 0};
        switch (WaitReadable(fd_.get(), timeoutMs)) {
            case FdWait::Timeout:
                return {ReadStatus::Timeout, 0};
            case FdWait::Hangup:
                vanished_ = true;
                return {ReadStatus::Disconnected, 0};
            case FdWait::Error:
                return {ReadStatus::Error, 0};
            case FdWait::Ready:
                break;
        }
        // hidraw hands over reports without the id byte of an unnumbered report; put it back.
        uint8_t raw[ReportSize];
        const ssize_t n = read(fd_.get(), raw, sizeof raw);
        if (n < 0) {
            if (!DeviceVanished(errno)) return {ReadStatus::Error, 0};
            vanished_ = true;
            return {ReadStatus::Disconnected, 0};
        }
        const size_t copied = std::min(length - 1, static_cast<size_t>(n));
        buffer[0] = 0;
        std::copy(raw, raw + copied, buffer + 1);
        return {ReadStatus::Data, static_cast<int>(copied + 1)};
    }

    bool Vanished() const override { return vanished_; }

    std::string Manufacturer() override { return ""; }
    std::string Product() override {
        char name[256] = {};
        if (ioctl(fd_.get(), HIDIOCGRAWNAME(sizeof name - 1), name) < 0) return "";
        return name;
    }

  private:
    platform::UniqueFd fd_;
    InputBufferSetting buffers_{HidrawRingReports};
    bool vanished_ = false;
};

class HidrawBackend : public HidBackend {
  public:
    HidrawBackend(std::string sysfsDir, std::string devDir)
        : sysfsDir_(std::move(sysfsDir)), devDir_(std::move(devDir)) {}

    bool ListDevices(std::vector<std::string>& paths) override {
        paths.clear();
        DIR* dir = opendir(sysfsDir_.c_str());
        if (!dir) return true;  // no hidraw driver loaded: an empty list, not a failure
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("hidraw", 0) == 0) paths.push_back(devDir_ + "/" + name);
        }
        closedir(dir);
        std::sort(paths.begin(), paths.end());
        return true;
    }

    std::unique_ptr<HidPort> Open(const std::string& path, std::string& problem) override {
        uint16_t vendor = 0, product = 0;
        const bool known = ReadSysfsIds(sysfsDir_, path, vendor, product);
        const bool writer = vendor == WriterVendorId && product == WriterProductId;
        if (known && !writer) return std::make_unique<ForeignPort>(vendor, product);
        platform::UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (!fd) {
            if ((errno == EACCES || errno == EPERM) && writer)
                problem = "no permission to open " + path + "; install " + UdevRuleName +
                          " (see udev/README.md)";
            return nullptr;
        }
        // One process talks to a writer at a time.
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
        return std::make_unique<HidrawPort>(std::move(fd));
    }

    void SleepMs(int ms) override { SleepMilliseconds(ms); }
    int64_t NowMs() override { return MonotonicMs(); }

  private:
    std::string sysfsDir_;
    std::string devDir_;
};

}  // namespace

std::unique_ptr<HidBackend> MakeHidrawBackend(const std::string& sysfsDir,
                                              const std::string& devDir) {
    return std::make_unique<HidrawBackend>(sysfsDir, devDir);
}

}  // namespace qelo::writer
