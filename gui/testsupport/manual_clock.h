// A clock for tests: the timers made while it is in place tick only when the test advances it.
#pragma once

#include <cstdint>
#include <map>

#include "gui/vcl/timer.h"

namespace qelo::support {

class ManualClock : public vcl::Clock {
  public:
    // Puts itself in place of Qt's timers for its lifetime.
    ManualClock() { vcl::SetClock(this); }
    ~ManualClock() override { vcl::SetClock(nullptr); }

    // Lets ms milliseconds pass: every timer ticks once for each of its intervals that ends
    // within them, in the order of those ends.
    void Advance(int ms);
    // The timers that are running.
    size_t Timers() const { return due_.size(); }

    void Started(vcl::TTimer* timer) override;
    void Stopped(vcl::TTimer* timer) override;

  private:
    int64_t now_ = 0;
    // Each running timer and the time of its next tick.
    std::map<vcl::TTimer*, int64_t> due_;
};

}  // namespace qelo::support
