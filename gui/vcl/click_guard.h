// The clicks of one gesture belong to the control that got its first press.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace vcl {

// A click or double click can make a control appear under the pointer: the group settings over
// their grid, the mute editor over the sound list, a popup menu, a message box. The next click
// within the double-click time and distance is still the user's gesture (Qt pairs clicks as it
// sees them, so a click, then a double click makes a double click of the first two and leaves
// the third alone). Such a press that would reach another control than the one pressed before,
// one now under the pointer, is dropped with the rest of its gesture.
class ClickGuard : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* receiver, QEvent* e) override;

  private:
    // Whether a press at receiver is the tail of the gesture that began at pressed_.
    bool AppearedUnderPointer(QWidget* receiver, quint64 time, QPointF at) const;

    QPointer<QWidget> pressed_;
    quint64 time_ = 0;
    QPointF at_;
    bool dropping_ = false;
    quint64 droppedTime_ = 0;
};

}  // namespace vcl
