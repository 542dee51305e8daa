// The timing of the USB link between host and device: with pacing, one report per frame in each
// direction, as an interrupt endpoint of a full-speed device moves them at one frame per
// millisecond; without it, reports pass at once. Replies leave the device in order. Times are
// in the caller's unit; unitsPerMs says how many of them make a millisecond.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qelo::writersim {

class LinkPacer {
  public:
    LinkPacer(bool paced, int64_t unitsPerMs) : paced_(paced), frame_(unitsPerMs) {}

    // The time at which an output report taken at now reaches the device. Frames stay on their
    // grid: a report that was seen waiting for its frame goes in that frame, however late the
    // device takes it, and one taken less than a frame late goes in the frame it missed.
    int64_t OutputArrives(int64_t now, bool waitedForFrame = false) {
        if (!paced_) return now;
        const int64_t at = waitedForFrame || now < nextOut_ + frame_ ? nextOut_ : now;
        nextOut_ = at + frame_;
        return at;
    }

    // The time at which a reply produced at now, held back by delayMs, reaches the host.
    int64_t ReplyArrives(int64_t now, int delayMs) {
        int64_t at = std::max(now + delayMs * frame_, lastIn_);
        if (paced_) at = std::max(at, lastIn_ + frame_);
        lastIn_ = at;
        return at;
    }

    int64_t NextOutputSlot() const { return nextOut_; }

  private:
    bool paced_;
    int64_t frame_;
    int64_t nextOut_ = 0;
    int64_t lastIn_ = 0;
};

}  // namespace qelo::writersim
