#include "gui/testsupport/manual_clock.h"

#include <algorithm>

namespace qelo::support {

using namespace vcl;

void ManualClock::Started(TTimer* timer) {
    due_[timer] = now_ + std::max(1, timer->Interval());
}

void ManualClock::Stopped(TTimer* timer) {
    due_.erase(timer);
}

void ManualClock::Advance(int ms) {
    const int64_t end = now_ + ms;
    for (;;) {
        // The next tick within the span; a tick may start or stop timers, so look again after each.
        auto next = std::min_element(due_.begin(), due_.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        });
        if (next == due_.end() || next->second > end) break;
        TTimer* timer = next->first;
        now_ = next->second;
        next->second += std::max(1, timer->Interval());
        timer->Fire();
    }
    now_ = end;
}

}  // namespace qelo::support
