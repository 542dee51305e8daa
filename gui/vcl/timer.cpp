/*
 * Each timer takes the clock current at its making and reports to it at both ends of its life, so
 * the clock must outlive it; without one, a QTimer calls Fire.
 */
#include "gui/vcl/timer.h"

#include <QTimer>

namespace vcl {

namespace {
Clock* CurrentClock = nullptr;
}  // namespace

void SetClock(Clock* clock) {
    CurrentClock = clock;
}

TTimer::TTimer(int intervalMs, std::function<void()> onTimer)
    : interval_(intervalMs), onTimer_(std::move(onTimer)), clock_(CurrentClock) {
    if (clock_) {
        clock_->Started(this);
        return;
    }
    qt_ = std::make_unique<QTimer>();
    QObject::connect(qt_.get(), &QTimer::timeout, [this] { Fire(); });
    qt_->start(interval_);
}

TTimer::~TTimer() {
    if (clock_) clock_->Stopped(this);
}

}  // namespace vcl
