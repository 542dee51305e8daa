/*
 * Stops mouse, wheel, context menu and key events at a disabled widget before the widget's own
 * filters see them, and lets all other events through.
 */
#include "gui/vcl/disabled_controls.h"

#include <QWidget>

namespace vcl {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            return false;
    }
}

bool DisabledControlGuard::eventFilter(QObject* receiver, QEvent* e) {
    // An application-wide filter also sees objects that are no widgets, so the type is checked
    // before the cast.
    if (!IsUserInput(e->type()) || !receiver->isWidgetType() ||
        static_cast<QWidget*>(receiver)->isEnabled())
        return false;
    // Not accepted, the event goes on to the parent.
    e->ignore();
    return true;
}

}  // namespace vcl
