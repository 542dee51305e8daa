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

// Whether w lies beneath over in their window: w is one of over's parents, or below the nearest
// parent they share w's branch comes first (a later child lies above an earlier one).
bool LiesBeneath(const QWidget* w, const QWidget* over) {
    if (w->isAncestorOf(over)) return true;
    for (const QWidget* branch = over; branch->parentWidget(); branch = branch->parentWidget()) {
        const QWidget* shared = branch->parentWidget();
        if (!shared->isAncestorOf(w)) continue;
        const QWidget* other = w;
        while (other->parentWidget() != shared) other = other->parentWidget();
        return shared->children().indexOf(other) < shared->children().indexOf(branch);
    }
    return false;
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
            if (receiver->isWidgetType()) shown_[static_cast<QWidget*>(receiver)] = now_;
            return false;
        case QEvent::Hide:
            if (receiver->isWidgetType()) NoteHidden(static_cast<QWidget*>(receiver));
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // Only the user's own mouse, as the window system gives it to a window.
            if (!receiver->isWindowType() || !e->spontaneous()) return false;
            return MouseAtWindow(static_cast<QWindow*>(receiver), static_cast<QMouseEvent*>(e));
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (receiver->isWindowType() && e->spontaneous())
                InputAt(static_cast<QInputEvent*>(e)->timestamp());
            return false;
        default:
            return false;
    }
}

bool ClickGuard::MouseAtWindow(const QWindow* window, const QMouseEvent* e) {
    const quint64 time = e->timestamp();
    InputAt(time);
    // As for Qt, a press pairs with the one before only where the mouse has not been farther from
    // that one since; Qt turns a press elsewhere into a move there, then the press. Once strayed,
    // the moves until the next press need no look.
    if (e->type() == QEvent::MouseMove && !strayed_ && FarFromPreviousPress(e->globalPosition()))
        strayed_ = true;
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
    if (PairsWithPreviousPress(time, e->button(), e->globalPosition())) {
        const QWidget* target = TargetOf(window, e);
        if (target && AppearedSincePreviousPress(target, e->globalPosition().toPoint())) {
            dropping_ = true;
            droppedTime_ = time;
            return true;
        }
    }
    time_ = time;
    at_ = e->globalPosition();
    button_ = e->button();
    strayed_ = false;
    pressedWindow_ = window;
    shown_.clear();
    uncovered_.clear();
    return false;
}

bool ClickGuard::PairsWithPreviousPress(quint64 time, Qt::MouseButton button, QPointF at) const {
    const auto interval =
        static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    return button == button_ && time >= time_ && time - time_ < interval && !strayed_ &&
           !FarFromPreviousPress(at);
}

bool ClickGuard::FarFromPreviousPress(QPointF at) const {
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    return qAbs(at.x() - at_.x()) > distance || qAbs(at.y() - at_.y()) > distance;
}

bool ClickGuard::AppearedSincePreviousPress(const QWidget* target, QPoint at) const {
    // A widget that holds the mouse gets also the presses beside it, which land on no part of it.
    if (!target->rect().contains(target->mapFromGlobal(at))) return false;
    for (const QWidget* w = target; w; w = w->parentWidget())
        if (shown_.count(w)) return true;
    for (const auto& [hidden, u] : uncovered_)
        if (u.area.contains(at) && (u.window || u.beneath.count(target))) return true;
    return false;
}

void ClickGuard::NoteHidden(const QWidget* hidden) {
    // A window that goes uncovers other windows, whose order on the screen Qt does not know; only
    // the one that took the previous press was surely on top there. A widget that goes with its
    // parent uncovers no more than the parent, which is noted already.
    if (hidden->isWindow()) {
        if (hidden->windowHandle() && hidden->windowHandle() == pressedWindow_)
            uncovered_[hidden] = Uncovered{GlobalRect(hidden), {}, now_, true};
        return;
    }
    const QWidget* parent = hidden->parentWidget();
    if (!parent || !parent->isVisible()) return;
    Uncovered u{GlobalRect(hidden), {}, now_};
    // Only what its parents let show of it covered anything.
    for (const QWidget* w = parent;; w = w->parentWidget()) {
        u.area &= GlobalRect(w);
        if (w->isWindow()) break;
    }
    if (u.area.isEmpty()) return;
    const QWidget* window = hidden->window();
    const auto note = [&](const QWidget* w) {
        if (w->isVisible() && w != hidden && !hidden->isAncestorOf(w) &&
            GlobalRect(w).intersects(u.area) && LiesBeneath(w, hidden))
            u.beneath.insert(w);
    };
    note(window);
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (w->window() == window) note(w);
    uncovered_[hidden] = std::move(u);
}

void ClickGuard::InputAt(quint64 time) {
    if (time <= now_) return;
    now_ = time;
    const auto interval =
        static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // Each was noted after the previous press, so a press that could pair with that one comes
    // within the double-click time of it.
    for (auto i = shown_.begin(); i != shown_.end();)
        i = now_ - i->second > interval ? shown_.erase(i) : std::next(i);
    for (auto i = uncovered_.begin(); i != uncovered_.end();)
        i = now_ - i->second.time > interval ? uncovered_.erase(i) : std::next(i);
}

}  // namespace vcl
