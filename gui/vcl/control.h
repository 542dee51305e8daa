// What every control of the forms has: bounds, Enabled, Visible, font colour and the mouse
// events, on top of the Qt widget that draws it.
#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <string>

#include "gui/vcl/graphics.h"

namespace vcl {

using TObject = QObject;
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TNotifyEvent = std::function<void(TObject* sender)>;
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, int x, int y)>;

// Runs an event handler under the application's exception box.
void Fire(const std::function<void()>& handler);
// An open popup (a drop-down list, a menu) holds the mouse, so the controls that the pointer
// left meanwhile hear no leave. Sends them the leave events they missed: from the widget that
// was under the pointer up to the first of its parents that still holds it.
void SendMissedLeaves(QWidget* before);
TMouseButton ToMouseButton(Qt::MouseButton button);
// A form's controls outlive the form's own members while Qt deletes them, and hear enter and
// leave events meanwhile; their handlers must not run then, since they reach into the form.
bool FormTearingDown(const QWidget* control);
// The property a form sets on itself when its destruction begins.
extern const char* const kFormTearingDown;

template <class Base>
class TControl : public Base {
  public:
    template <class... Args>
    explicit TControl(QWidget* parent, Args&&... args) : Base(std::forward<Args>(args)..., parent) {
        // A form sets the font; its controls inherit it through Qt unless they set their own.
        if (!parent) Base::setFont(FormFont(-11));
    }

    void SetBounds(int left, int top, int width, int height) {
        Base::setGeometry(left, top, width, height);
    }
    int Left() const { return Base::x(); }
    int Top() const { return Base::y(); }
    int Width() const { return Base::width(); }
    int Height() const { return Base::height(); }
    void SetLeft(int v) { Base::move(v, Base::y()); }
    void SetTop(int v) { Base::move(Base::x(), v); }
    void SetWidth(int v) { Base::resize(v, Base::height()); }
    void SetHeight(int v) { Base::resize(Base::width(), v); }

    bool Enabled() const { return Base::isEnabled(); }
    void SetEnabled(bool on) { Base::setEnabled(on); }
    bool Visible() const { return Base::isVisibleTo(Base::parentWidget()); }
    void SetVisible(bool on) { Base::setVisible(on); }

    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor c) {
        fontColor_ = c;
        QPalette p = Base::palette();
        p.setColor(QPalette::WindowText, ToQColor(c));
        p.setColor(QPalette::Text, ToQColor(c));
        p.setColor(QPalette::ButtonText, ToQColor(c));
        Base::setPalette(p);
    }
    void SetFont(int height, bool bold = false) { Base::setFont(FormFont(height, bold)); }

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TNotifyEvent OnDblClick;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Enter && OnMouseEnter && !FormTearingDown(this))
            Fire([&] { OnMouseEnter(this); });
        if (e->type() == QEvent::Leave && OnMouseLeave && !FormTearingDown(this))
            Fire([&] { OnMouseLeave(this); });
        return Base::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        Base::mousePressEvent(e);
        if (OnMouseDown) {
            const QPoint p = e->position().toPoint();
            Fire([&] { OnMouseDown(this, ToMouseButton(e->button()), p.x(), p.y()); });
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        Base::mouseDoubleClickEvent(e);
        if (OnDblClick) Fire([&] { OnDblClick(this); });
    }

  private:
    TColor fontColor_ = clWindowText;
};

}  // namespace vcl
