#include "gui/vcl/click_guard.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace vcl {

namespace {

// Whether one widget lies within the other.
bool Related(const QWidget* a, const QWidget* b) {
    return a == b || a->isAncestorOf(b) || b->isAncestorOf(a);
}

}  // namespace

bool ClickGuard::eventFilter(QObject* receiver, QEvent* e) {
    // The window passes each event on to its widgets, and keeps its own count of the buttons.
    if (!receiver->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(receiver);
    switch (e->type()) {
        case QEvent::Show:
            shown_.insert(w);
            return false;
        case QEvent::Hide:
            // What lay beneath comes to light where the widget was.
            uncovered_.emplace_back(w->mapToGlobal(QPoint(0, 0)), w->size());
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* me = static_cast<QMouseEvent*>(e);
            if (dropped_) {
                // The dropped press reaching the parents, or another button of its gesture.
                if (me->timestamp() == droppedTime_ || me->buttons() != me->button() ||
                    e->type() == QEvent::MouseButtonDblClick)
                    return true;
                // A new gesture: the release of the dropped one went elsewhere.
                dropped_ = nullptr;
            }
            // Only the user's own mouse counts; the first press of an event that its receiver
            // ignored also reaches the parents, with the same time.
            if (!me->spontaneous() || me->timestamp() == time_) return false;
            if (WithinDoubleClickOfPreviousPress(me->timestamp(), me->globalPosition()) &&
                AppearedSincePreviousPress(w, me->globalPosition())) {
                dropped_ = w;
                droppedTime_ = me->timestamp();
                return true;
            }
            time_ = me->timestamp();
            at_ = me->globalPosition();
            shown_.clear();
            uncovered_.clear();
            return false;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* me = static_cast<QMouseEvent*>(e);
            if (!dropped_ || !OfDroppedGesture(w, me)) return false;
            if (e->type() == QEvent::MouseButtonRelease && me->buttons() == Qt::NoButton)
                dropped_ = nullptr;
            return true;
        }
        default:
            return false;
    }
}

bool ClickGuard::WithinDoubleClickOfPreviousPress(quint64 time, QPointF at) const {
    const QStyleHints* hints = QGuiApplication::styleHints();
    if (time < time_ || time - time_ > static_cast<quint64>(hints->mouseDoubleClickInterval()))
        return false;
    return (at - at_).manhattanLength() <= hints->mouseDoubleClickDistance();
}

bool ClickGuard::AppearedSincePreviousPress(const QWidget* receiver, QPointF at) const {
    // A popup gets every press while it is open, also one beside it that closes it.
    const QPoint point = at.toPoint();
    if (!receiver->rect().contains(receiver->mapFromGlobal(point))) return false;
    for (const QWidget* w = receiver; w; w = w->parentWidget())
        if (shown_.count(w)) return true;
    for (const QRect& r : uncovered_)
        if (r.contains(point)) return true;
    return false;
}

bool ClickGuard::OfDroppedGesture(const QWidget* receiver, const QMouseEvent* e) const {
    // The window sends the moves and the release of a gesture to the widget that got its press,
    // and on to the parents from there; a move without a button is no part of it.
    if (e->type() == QEvent::MouseMove && e->buttons() == Qt::NoButton) return false;
    return Related(receiver, dropped_);
}

}  // namespace vcl
