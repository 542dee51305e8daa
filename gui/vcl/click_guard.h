// The clicks of one gesture belong to the control that got its first press.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <unordered_set>
#include <vector>

namespace vcl {

// A click or double click can make a control appear under the pointer: the group settings over
// their grid, the mute editor over the sound list, a popup menu, a message box, or, when it
// closes one of them, the control that lay beneath. The next click within the double-click time
// and distance is still the user's gesture (Qt pairs clicks as it sees them, so a click, then a
// double click makes a double click of the first two and leaves the third alone). Such a press
// on a control that was not in sight there at the press before is dropped with the rest of its
// gesture; a control that was already there gets its click.
class ClickGuard : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* receiver, QEvent* e) override;

  private:
    // Whether a press at a time and place pairs with the previous press as a double click would.
    bool WithinDoubleClickOfPreviousPress(quint64 time, QPointF at) const;
    // Whether the press at a point of receiver lands on a widget that was shown since the
    // previous press, on one that lies within such a widget, or where a widget was hidden since
    // then (an editor, a menu or a box that the previous click closed).
    bool AppearedSincePreviousPress(const QWidget* receiver, QPointF at) const;
    // Whether a move or release belongs to the gesture whose press was dropped.
    bool OfDroppedGesture(const QWidget* receiver, const QMouseEvent* e) const;

    quint64 time_ = 0;
    QPointF at_;
    // Widgets shown since the previous press. An address that was freed and reused meanwhile
    // belongs to a widget made, and so shown, since then as well.
    std::unordered_set<const QWidget*> shown_;
    // Where widgets were, in screen coordinates, that were hidden since the previous press.
    std::vector<QRect> uncovered_;
    // The widget whose press was dropped, while the rest of that gesture is.
    QPointer<QWidget> dropped_;
    quint64 droppedTime_ = 0;
};

}  // namespace vcl
