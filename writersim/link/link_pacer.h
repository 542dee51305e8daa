// The timing of the USB link between host and device: with pacing, one report per millisecond
// in each direction, as an interrupt endpoint of a full-speed device moves them; without it,
// reports pass at once. Replies leave the device in order.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qelo::writersim {

class LinkPacer {
  public:
    explicit LinkPacer(bool paced) : paced_(paced) {}

    // The time at which an output report sent at now reaches the device.
    int64_t OutputArrives(int64_t now) {
        if (!paced_) return now;
        const int64_t at = std::max(now, nextOut_);
        nextOut_ = at + 1;
        return at;
    }

    // The time at which a reply produced at now, held back by delayMs, reaches the host.
    int64_t ReplyArrives(int64_t now, int delayMs) {
        int64_t at = std::max(now + delayMs, lastIn_);
        if (paced_) at = std::max(at, lastIn_ + 1);
        lastIn_ = at;
        return at;
    }

    int64_t NextOutputSlot() const { return nextOut_; }

  private:
    bool paced_;
    int64_t nextOut_ = 0;
    int64_t lastIn_ = 0;
};

}  // namespace qelo::writersim
