// The writer simulator as a HID back end inside the test process. Time is virtual: a wait for a
// reply that is not coming costs nothing but a step of the link's clock, so tests of time-outs
// and pauses run at full speed and always end.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "writer/device/hid_device.h"
#include "writersim/device/writer_device.h"
#include "writersim/link/link_pacer.h"

namespace qelo::writersim {

class InProcessLink : public writer::HidBackend {
  public:
    explicit InProcessLink(WriterDevice& device);
    ~InProcessLink() override;

    bool ListDevices(std::vector<std::string>& paths) override;
    std::unique_ptr<writer::HidPort> Open(const std::string& path, std::string& problem) override;
    void SleepMs(int ms) override;
    int64_t NowMs() override { return now_; }

  private:
    friend class InProcessPort;
    struct Pending {
        int64_t at;
        uint64_t session;
        Report report;
    };

    WriterDevice& device_;
    int64_t now_ = 0;
    LinkPacer pacer_;
    std::deque<Pending> pending_;
    uint64_t session_ = 1;  // a restart of the device begins a new one; older ports are dead
    int64_t absentUntil_ = 0;
    bool portOpen_ = false;
};

}  // namespace qelo::writersim
