// The writer simulator's socket as a HID device. The simulator stands for the device; the input
// ring that a HID driver keeps for an open device lives here, so replies beyond the input-buffer
// count are dropped as a real driver drops them.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/unique_fd.h"
#include "writer/device/fd_wait.h"
#include "writer/device/hid_device.h"
#include "writer/device/monotonic_clock.h"
#include "writer/protocol/protocol.h"
#include "writer/protocol/sim_link.h"

namespace qelo::writer {
namespace {

constexpr int HelloTimeoutMs = 1000;
constexpr int SendTimeoutMs = 1000;

std::string FixedText(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

class SimSocketPort : public HidPort {
  public:
    SimSocketPort(platform::UniqueFd fd, const SimHello& hello)
        : fd_(std::move(fd)), hello_(hello) {}

    bool GetAttributes(uint16_t& vendorId, uint16_t& productId) override {
        vendorId = hello_.vendorId;
        productId = hello_.productId;
        return true;
    }

    bool SetNumInputBuffers(unsigned count) override {
        if (!buffers_.Set(count, hello_.maxInputBuffers)) return false;
        const size_t dropped = ring_.size() > count ? ring_.size() - count : 0;
        ring_.resize(std::min<size_t>(ring_.size(), count));
        Note(SimNoteTaken, dropped);
        Note(SimNoteBuffers, count);
        return true;
    }

    bool GetNumInputBuffers(unsigned& count) override {
        count = buffers_.Count();
        return true;
    }

    bool Write(const uint8_t* report, size_t length) override {
        if (hangup_) return false;
        const int64_t deadline = MonotonicMs() + SendTimeoutMs;
        for (;;) {
            const ssize_t n = send(fd_.get(), report, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n == static_cast<ssize_t>(length)) return true;
            // The simulator has closed its end; what it sent before is still read.
            if (n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN))
                peerClosed_ = true;
            if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return false;
            if (MonotonicMs() >= deadline) return false;
            SleepMilliseconds(1);
        }
    }

    ReadResult Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        Drain();
        if (ring_.empty() && !hangup_) {
            switch (WaitReadable(fd_.get(), timeoutMs)) {
                case FdWait::Ready:
                    Drain();
                    break;
                case FdWait::Timeout:
                    return {ReadStatus::Timeout, 0};
                case FdWait::Hangup:
                    hangup_ = true;
                    break;
                case FdWait::Error:
                    return {ReadStatus::Error, 0};
            }
        }
        if (ring_.empty()) return {hangup_ ? ReadStatus::Disconnected : ReadStatus::Timeout, 0};
        const size_t n = std::min(length, ring_.front().size());
        std::copy(ring_.front().begin(), ring_.front().begin() + n, buffer);
        ring_.pop_front();
        Note(SimNoteTaken, 1);
        return {ReadStatus::Data, static_cast<int>(n)};
    }

    bool Vanished() const override { return hangup_ || peerClosed_; }

    std::string Manufacturer() override {
        return FixedText(hello_.manufacturer, sizeof hello_.manufacturer);
    }
    std::string Product() override { return FixedText(hello_.product, sizeof hello_.product); }

  private:
    void Note(uint8_t kind, size_t value) {
        if (kind == SimNoteTaken && value == 0) return;
        const SimNote note{kind, 0, static_cast<uint16_t>(value)};
        send(fd_.get(), &note, sizeof note, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    // Moves every report the simulator has sent so far into the ring. The simulator sends no
    // more than the ring holds; a report beyond it is dropped all the same.
    void Drain() {
        while (!hangup_) {
            Report report{};
            const ssize_t n = recv(fd_.get(), report.data(), report.size(), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) hangup_ = true;
                return;
            }
            if (n == 0) {
                hangup_ = true;
                return;
            }
            if (ring_.size() < buffers_.Count())
                ring_.push_back(report);
            else
                Note(SimNoteTaken, 1);
        }
    }

    platform::UniqueFd fd_;
    SimHello hello_;
    InputBufferSetting buffers_{MaxInputReports};
    std::deque<Report> ring_;
    bool hangup_ = false;      // the socket's end was read
    bool peerClosed_ = false;  // a send found the simulator's end closed
};

// Connects to the simulator and takes its hello; an invalid descriptor when it does not answer
// as a writer simulator. problem names a fix the user can apply.
platform::UniqueFd Connect(const std::string& path, SimHello& hello, std::string& problem) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        problem = "simulator socket path too long: " + path;
        return platform::UniqueFd();
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    platform::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EACCES) problem = "no permission to connect to " + path;
        return platform::UniqueFd();
    }
    if (WaitReadable(fd.get(), HelloTimeoutMs) != FdWait::Ready ||
        recv(fd.get(), &hello, sizeof hello, 0) != static_cast<ssize_t>(sizeof hello) ||
        std::memcmp(hello.magic, SimHelloMagic, sizeof SimHelloMagic) != 0 ||
        hello.version != SimLinkVersion)
        return platform::UniqueFd();
    return fd;
}

class SimSocketBackend : public HidBackend {
  public:
    explicit SimSocketBackend(std::string path) : path_(std::move(path)) {}

    // The simulated device is listed only while it is plugged in, as a hidraw node exists only
    // then: an unplugged or restarting device is no device at all, not one that fails to open.
    bool ListDevices(std::vector<std::string>& paths) override {
        paths.clear();
        struct stat st {};
        if (stat(path_.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return true;
        SimHello hello{};
        std::string problem;
        const platform::UniqueFd fd = Connect(path_, hello, problem);
        if (!fd && problem.empty()) return true;
        if (!fd || hello.present) paths.push_back(path_);
        return true;
    }

    std::unique_ptr<HidPort> Open(const std::string& path, std::string& problem) override {
        SimHello hello{};
        platform::UniqueFd fd = Connect(path, hello, problem);
        if (!fd || !hello.present || hello.busy) return nullptr;
        return std::make_unique<SimSocketPort>(std::move(fd), hello);
    }

    void SleepMs(int ms) override { SleepMilliseconds(ms); }
    int64_t NowMs() override { return MonotonicMs(); }

  private:
    std::string path_;
};

}  // namespace

std::unique_ptr<HidBackend> MakeSimSocketBackend(const std::string& socketPath) {
    return std::make_unique<SimSocketBackend>(socketPath);
}

}  // namespace qelo::writer
