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
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* me = static_cast<QMouseEvent*>(e);
            if (dropping_) {
                // The dropped press reaching the parents, or another button of its gesture.
                if (me->timestamp() == droppedTime_ || me->buttons() != me->button() ||
                    e->type() == QEvent::MouseButtonDblClick)
                    return true;
                // A new gesture: the release of the dropped one went elsewhere.
                dropping_ = false;
            }
            // Only the user's own mouse counts; the first press of an event that its receiver
            // ignored also reaches the parents, with the same time.
            if (!me->spontaneous() || me->timestamp() == time_) return false;
            auto* w = static_cast<QWidget*>(receiver);
            if (AppearedUnderPointer(w, me->timestamp(), me->globalPosition())) {
                dropping_ = true;
                droppedTime_ = me->timestamp();
                return true;
            }
            pressed_ = w;
            time_ = me->timestamp();
            at_ = me->globalPosition();
            return false;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            if (!dropping_) return false;
            if (e->type() == QEvent::MouseButtonRelease &&
                static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton)
                dropping_ = false;
            return true;
        default:
            return false;
    }
}

bool ClickGuard::AppearedUnderPointer(QWidget* receiver, quint64 time, QPointF at) const {
    if (!pressed_ || Related(pressed_, receiver)) return false;
    const QStyleHints* hints = QGuiApplication::styleHints();
    if (time < time_ || time - time_ > static_cast<quint64>(hints->mouseDoubleClickInterval()))
        return false;
    if ((at - at_).manhattanLength() > hints->mouseDoubleClickDistance()) return false;
    // A popup gets every press while it is open, also one beside it that closes it.
    return receiver->rect().contains(receiver->mapFromGlobal(at).toPoint());
}

}  // namespace vcl
