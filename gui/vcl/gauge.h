// The gauge of the memory estimate: a horizontal bar between a minimum and a maximum.
#pragma once

#include <QWidget>

#include "gui/vcl/control.h"

namespace vcl {

class TCGauge : public TControl<QWidget> {
  public:
    explicit TCGauge(QWidget* parent);
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Progress() const { return progress_; }
    // Throws when the minimum would pass the maximum.
    void SetMinValue(int v);
    // 0 is never taken: the maximum stays as it was. A maximum below the minimum throws.
    void SetMaxValue(int v);
    // Held within the minimum and the maximum.
    void SetProgress(int v);
    void SetForeColor(TColor c);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    int min_ = 0;
    int max_ = 100;
    int progress_ = 0;
    TColor fore_ = clBlack;
};

}  // namespace vcl
