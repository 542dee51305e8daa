/*
 * Draws a bar whose filled part is the progress's share of the range. The setters keep progress
 * between the two limits, pulling it along when a limit passes it, and ask for a repaint.
 */
#include "gui/vcl/gauge.h"

#include <QPainter>
#include <stdexcept>

namespace vcl {

TCGauge::TCGauge(QWidget* parent) : TControl<QWidget>(parent) {}

void TCGauge::SetMinValue(int v) {
    if (v > max_) throw std::invalid_argument("Gauge minimum above its maximum");
    min_ = v;
    if (progress_ < min_) progress_ = min_;
    update();
}

void TCGauge::SetMaxValue(int v) {
    if (v == 0 || v == max_) return;
    if (v < min_) throw std::invalid_argument("Gauge maximum below its minimum");
    max_ = v;
    if (progress_ > max_) progress_ = max_;
    update();
}

void TCGauge::SetProgress(int v) {
    progress_ = v < min_ ? min_ : v > max_ ? max_ : v;
    update();
}

void TCGauge::SetForeColor(TColor c) {
    fore_ = c;
    update();
}

void TCGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const long long range = static_cast<long long>(max_) - min_;
    if (range > 0) {
        // From 0 to 100, progress 25 fills 50 of 200 pixels; the 64-bit product cannot overflow.
        const int w =
            static_cast<int>((static_cast<long long>(progress_) - min_) * width() / range);
        p.fillRect(QRect(0, 0, w, height()), ToQColor(fore_));
    }
    // The outline falls one pixel beyond the rectangle's width and height, hence the -1.
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vcl
