// A repeating timer in the class library's manner, and the clock behind it.
#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace vcl {

class TTimer;

// What the timers count time on: Qt's own timers, unless a test has put a clock in place that it
// advances by hand, so that a display paced by a timer shows the same on any machine.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual void Started(TTimer* timer) = 0;
    virtual void Stopped(TTimer* timer) = 0;
};

// The clock in use; null restores Qt's timers. Timers keep the clock they were made on.
void SetClock(Clock* clock);

// Calls onTimer on the UI thread every intervalMs milliseconds from its making until it is
// destroyed.
class TTimer {
  public:
    TTimer(int intervalMs, std::function<void()> onTimer);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    int Interval() const { return interval_; }
    // One tick: what a clock calls when the interval has passed.
    void Fire() { onTimer_(); }

  private:
    const int interval_;
    const std::function<void()> onTimer_;
    Clock* const clock_;          // null: a Qt timer ticks
    std::unique_ptr<QTimer> qt_;  // set only without a clock
};

}  // namespace vcl
