#include "gui/vcl/click_guard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace vcl {

namespace {

QRect GlobalRect(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The widget that Qt hands a press at a window to, chosen as the window chooses it: while a popup
// is open the popup's widget under the pointer (a press beside the popup only closes it), else
// the widget that holds the mouse, else the one under the pointer.
const QWidget* TargetOf(const QWindow* window, const QMouseEvent* e) {
    if (const QWidget* popup = QApplication::activePopupWidget()) {
        const QPoint at = popup->mapFromGlobal(e->globalPosition().toPoint());
        if (!popup->rect().contains(at)) return nullptr;
        const QWidget* child = popup->childAt(at);
        return child ? child : popup;
    }
    if (const QWidget* grabber = QWidget::mouseGrabber()) return grabber;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window) continue;
        const QWidget* child = top->childAt(e->position().toPoint());
        return child ? child : top;
    }
    return nullptr;
}

}  // namespace

bool ClickGuard::eventFilter(QObject* receiver, QEvent* e) {
    switch (e->type()) {
        case QEvent::Show:
            if (receiver->isWidgetType()) shown_.insert(static_cast<QWidget*>(receiver));
            return false;
        case QEvent::Hide:
            // What lay beneath comes to light where the widget was.
            if (receiver->isWidgetType())
                uncovered_.push_back(GlobalRect(static_cast<QWidget*>(receiver)));
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // Only the user's own mouse, as the window system gives it to a window.
            if (!receiver->isWindowType() || !e->spontaneous()) return false;
            return MouseAtWindow(static_cast<QWindow*>(receiver), static_cast<QMouseEvent*>(e));
        default:
            return false;
    }
}

bool ClickGuard::MouseAtWindow(const QWindow* window, const QMouseEvent* e) {
    const quint64 time = e->timestamp();
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) {
        // The moves with a button held and the releases of a dropped gesture go with its press.
        if (!dropping_) return false;
        if (e->buttons() == Qt::NoButton) {
            if (e->type() == QEvent::MouseMove) return false;
            dropping_ = false;
        }
        return true;
    }
    if (dropping_) {
        // The double click that Qt makes of the dropped press, or another button of its gesture.
        if (time == droppedTime_ || e->buttons() != e->button()) return true;
        // A new gesture: the release of the dropped one went elsewhere.
        dropping_ = false;
    }
    // The double click that Qt makes of a kept press, or a press that closed a popup played again
    // to what lay beneath it: judged already.
    if (time == time_) return false;
    if (WithinDoubleClickOfPreviousPress(time, e->globalPosition())) {
        const QWidget* target = TargetOf(window, e);
        if (target && AppearedSincePreviousPress(target, e->globalPosition().toPoint())) {
            dropping_ = true;
            droppedTime_ = time;
            return true;
        }
    }
    time_ = time;
    at_ = e->globalPosition();
    shown_.clear();
    uncovered_.clear();
    return false;
}

bool ClickGuard::WithinDoubleClickOfPreviousPress(quint64 time, QPointF at) const {
    const QStyleHints* hints = QGuiApplication::styleHints();
    if (time < time_ || time - time_ > static_cast<quint64>(hints->mouseDoubleClickInterval()))
        return false;
    return (at - at_).manhattanLength() <= hints->mouseDoubleClickDistance();
}

bool ClickGuard::AppearedSincePreviousPress(const QWidget* target, QPoint at) const {
    // A widget that holds the mouse gets also the presses beside it, which land on no part of it.
    if (!target->rect().contains(target->mapFromGlobal(at))) return false;
    for (const QWidget* w = target; w; w = w->parentWidget())
        if (shown_.count(w)) return true;
    for (const QRect& r : uncovered_)
        if (r.contains(at)) return true;
    return false;
}

}  // namespace vcl
