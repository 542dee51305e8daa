// Page control with its tab sheets, status bar and progress bar.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <string>

#include "gui/vcl/control.h"

namespace vcl {

class TTabSheet : public TControl<QWidget> {
  public:
    explicit TTabSheet(QWidget* parent) : TControl<QWidget>(parent) {}
};

class TPageControl : public TControl<QTabWidget> {
  public:
    explicit TPageControl(QWidget* parent) : TControl<QTabWidget>(parent) {}
    // Adds a sheet with its tab caption.
    TTabSheet* AddSheet(const std::string& caption);
    TTabSheet* ActivePage() const { return static_cast<TTabSheet*>(currentWidget()); }
    void SetActivePage(TTabSheet* sheet) { setCurrentWidget(sheet); }
};

// A status bar that shows one simple text.
class TStatusBar : public TControl<QFrame> {
  public:
    explicit TStatusBar(QWidget* parent);
    std::string SimpleText() const { return text_->text().toStdString(); }
    void SetSimpleText(const std::string& t) { text_->setText(QString::fromStdString(t)); }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    QLabel* text_;
};

class TProgressBar : public TControl<QProgressBar> {
  public:
    explicit TProgressBar(QWidget* parent);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    void SetPosition(int p) { setValue(p); }
    void StepBy(int delta) { setValue(value() + delta); }
};

}  // namespace vcl
