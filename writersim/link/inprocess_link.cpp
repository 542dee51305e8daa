/*
 * Connects host code to a WriterDevice by direct calls, on a counter of milliseconds. Write gives
 * a report to the device and queues the reply in the link with its arrival time and session; Read
 * moves the counter to that time and takes the reply through the port's bounded ring. Counter,
 * queue and session number belong to the link, which has to outlive its port. A restart raises the
 * session number, so the open port goes dead and the host must open a new one.
 */
#include "writersim/link/inprocess_link.h"

#include <algorithm>

namespace qelo::writersim {

using writer::ReadResult;
using writer::ReadStatus;

constexpr char InProcessPath[] = "sim:in-process";

class InProcessPort : public writer::HidPort {
  public:
    explicit InProcessPort(InProcessLink& link) : link_(link), session_(link.session_) {
        link_.portOpen_ = true;
    }
    ~InProcessPort() override {
        link_.portOpen_ = false;
        // Replies nobody has open the device for are lost, as a HID driver drops them.
        link_.pending_.clear();
    }

    bool GetAttributes(uint16_t& vendorId, uint16_t& productId) override {
        vendorId = WriterVendorId;
        productId = WriterProductId;
        return true;
    }

    bool SetNumInputBuffers(unsigned count) override {
        return buffers_.Set(count, link_.device_.MaxInputBuffers());
    }

    bool GetNumInputBuffers(unsigned& count) override {
        count = buffers_.Count();
        return true;
    }

    bool Write(const uint8_t* report, size_t length) override {
        if (Dead()) return false;
        // The link's clock moves on to the frame the report goes in: three writes in a row from 0
        // on a paced link reach the device at 0, 1 and 2 ms.
        link_.now_ = link_.pacer_.OutputArrives(link_.now_);
        const DeviceAnswer answer = link_.device_.HandleReport(report, length, link_.now_);
        if (answer.disconnect) {
            ++link_.session_;
            return true;
        }
        // Queued under this port's session before a restart raises the link's, so that Read can
        // still hand out the reply that came with the restart.
        if (answer.hasReply)
            link_.pending_.push_back(
                {link_.pacer_.ReplyArrives(link_.now_, answer.delayMs), session_, answer.reply});
        if (answer.reenumerate) {
            ++link_.session_;
            link_.absentUntil_ = link_.now_ + answer.absentMs;
        }
        return true;
    }

    ReadResult Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        Deliver();
        if (ring_.empty()) {
            const auto mine = std::find_if(link_.pending_.begin(), link_.pending_.end(),
                                           [this](const auto& p) { return p.session == session_; });
            // With the clock at 10 and a reply due at 15, a timeout of 5 moves the clock to 15 and
            // delivers it; on a live port a timeout of 4 moves it to 14 and gives Timeout.
            if (mine != link_.pending_.end() && mine->at <= link_.now_ + timeoutMs) {
                link_.now_ = mine->at;
                Deliver();
            } else if (Dead()) {
                return {ReadStatus::Disconnected, 0};
            } else {
                link_.now_ += std::max(timeoutMs, 0);
                return {ReadStatus::Timeout, 0};
            }
        }
        // Still empty only when the ring has room for no report at all: Deliver has then dropped
        // the reply.
        if (ring_.empty()) return {ReadStatus::Timeout, 0};
        const size_t n = std::min(length, ring_.front().size());
        std::copy(ring_.front().begin(), ring_.front().begin() + static_cast<long>(n), buffer);
        ring_.pop_front();
        return {ReadStatus::Data, static_cast<int>(n)};
    }

    bool Vanished() const override { return Dead(); }

    std::string Manufacturer() override { return SimManufacturer; }
    std::string Product() override { return SimProduct; }

  private:
    bool Dead() const { return session_ != link_.session_ || link_.device_.Unplugged(); }

    // Moves the replies that have arrived into the input ring; a full ring drops them.
    void Deliver() {
        auto& pending = link_.pending_;
        for (auto it = pending.begin(); it != pending.end();) {
            // The pacer never gives a reply an earlier time than the one before it, so the first
            // that is not due ends the search.
            if (it->at > link_.now_) break;
            if (it->session == session_ && ring_.size() < buffers_.Count())
                ring_.push_back(it->report);
            it = pending.erase(it);
        }
    }

    InProcessLink& link_;
    uint64_t session_;
    writer::InputBufferSetting buffers_{MaxInputReports};
    std::deque<Report> ring_;
};

InProcessLink::InProcessLink(WriterDevice& device) : device_(device), pacer_(device.Paced(), 1) {}

InProcessLink::~InProcessLink() = default;

bool InProcessLink::ListDevices(std::vector<std::string>& paths) {
    paths.clear();
    if (device_.Unplugged()) return true;
    if (now_ < absentUntil_)
        device_.ComplainNotFound();
    else
        paths.push_back(InProcessPath);
    return true;
}

std::unique_ptr<writer::HidPort> InProcessLink::Open(const std::string& path, std::string&) {
    // The end of an absence is exclusive: with absentUntil_ at 500, opening fails at 499 and works
    // at 500.
    if (path != InProcessPath || portOpen_ || device_.Unplugged() || now_ < absentUntil_)
        return nullptr;
    return std::make_unique<InProcessPort>(*this);
}

void InProcessLink::SleepMs(int ms) {
    now_ += std::max(ms, 0);
}

}  // namespace qelo::writersim
