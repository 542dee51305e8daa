// The clicks of one gesture belong to the control that got its first press.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRect>
#include <unordered_map>
#include <unordered_set>

class QMouseEvent;
class QWidget;
class QWindow;

namespace vcl {

// A click or double click can make a control appear under the pointer: the group settings over
// their grid, the mute editor over the sound list, a popup menu, a message box, or, when it
// closes an editor or a panel, the control that lay beneath it in its window (what another window
// uncovers is not known: Qt keeps no order of the windows on the screen). The next click that
// pairs with the click before as Qt pairs the two presses of a double click is still the user's
// gesture (whichever clicks Qt took as a pair: a click, then a double click makes a double click
// of the first two and leaves the third alone). Such a press on a control that was not in sight
// there at the press before is dropped with the rest of its gesture; a control that was already
// there gets its click.
//
// The guard judges a press where it reaches its window, before Qt hands it to a widget: Qt gives
// the widget under a press the keyboard focus before any event filter hears of the press there,
// so a press dropped at the widget would still move the focus. A dropped press reaches no widget
// at all and changes nothing.
class ClickGuard : public QObject {
  public:
    using QObject::QObject;

    // How many shown and hidden widgets it keeps in mind.
    size_t Remembered() const { return shown_.size() + uncovered_.size(); }

  protected:
    bool eventFilter(QObject* receiver, QEvent* e) override;

  private:
    // What a widget hidden since the previous press uncovered: where it lay in its window, cut to
    // what its parents let show, and the widgets of that window that lay beneath it there; or,
    // for the window that took the previous press (a popup menu, a message box), whatever lay
    // beneath it on the screen, since it was on top where the user pressed.
    struct Uncovered {
        QRect area;
        std::unordered_set<const QWidget*> beneath;
        quint64 time;
        bool window = false;
    };

    // A mouse event as its window gets it; true when it is dropped.
    bool MouseAtWindow(const QWindow* window, const QMouseEvent* e);
    // Whether a press of a button at a time and place pairs with the previous press, by the rules
    // Qt makes a double click by: the same button, within the double-click time, and never
    // farther from that press than the double-click distance along either axis.
    bool PairsWithPreviousPress(quint64 time, Qt::MouseButton button, QPointF at) const;
    // Whether a point (screen coordinates) lies beyond the double-click distance of the previous
    // press along either axis.
    bool FarFromPreviousPress(QPointF at) const;
    // Whether a press at a point (screen coordinates) that goes to target lands on a widget that
    // was shown since the previous press, on one that lies within such a widget, or where a widget
    // hidden since then lay over target (an editor or a panel that the previous click closed).
    bool AppearedSincePreviousPress(const QWidget* target, QPoint at) const;
    void NoteHidden(const QWidget* hidden);
    // Moves the time of the user's input on; what was shown or hidden longer than the
    // double-click time before it can pair with no press to come and is forgotten.
    void InputAt(quint64 time);

    // The time of the latest input: the window system's clock, which the presses count on.
    quint64 now_ = 0;
    // The previous press that was not dropped.
    quint64 time_ = 0;
    QPointF at_;
    Qt::MouseButton button_ = Qt::NoButton;
    // The mouse has been beyond the double-click distance of that press since.
    bool strayed_ = false;
    const QWindow* pressedWindow_ = nullptr;
    // Widgets shown since the previous press, with the time of their showing. An address that was
    // freed and reused meanwhile belongs to a widget made, and so shown, since then as well.
    std::unordered_map<const QWidget*, quint64> shown_;
    // Widgets hidden since the previous press, and what each uncovered.
    std::unordered_map<const QWidget*, Uncovered> uncovered_;
    // While the rest of a dropped gesture comes: the time of its press.
    bool dropping_ = false;
    quint64 droppedTime_ = 0;
};

}  // namespace vcl
