/*
 * Helpers for controls: running handlers, delivering leave events and reading form state.
 */
#include "gui/vcl/control.h"

#include <QCoreApplication>
#include <QCursor>

#include "gui/vcl/application.h"

namespace vcl {

const char* const kFormTearingDown = "vclFormTearingDown";

// Without an application object nothing catches the handler's exceptions, so they reach the
// caller.
void Fire(const std::function<void()>& handler) {
    if (Application)
        Application->Dispatch(handler);
    else
        handler();
}

void SendMissedLeaves(QWidget* before) {
    const QPoint pointer = QCursor::pos();
    for (QWidget* w = before; w; w = w->parentWidget()) {
        // A parent that still holds the pointer was not left, so the walk up ends there.
        if (w->rect().contains(w->mapFromGlobal(pointer))) break;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
        if (w->isWindow()) break;
    }
}

bool FormTearingDown(const QWidget* control) {
    // A window without the property yields an invalid QVariant, which reads as false.
    return control->window()->property(kFormTearingDown).toBool();
}

TMouseButton ToMouseButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::RightButton:
            return TMouseButton::mbRight;
        case Qt::MiddleButton:
            return TMouseButton::mbMiddle;
        default:
            return TMouseButton::mbLeft;
    }
}

}  // namespace vcl
