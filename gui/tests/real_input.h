// The user's mouse through the window system's input, at times the test chooses.
#pragma once

#include <QApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Qt's own entry for the window system's mouse input, which QTest uses as well; called here with
// timestamps the test chooses, since QTest keeps its clicks apart.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

// A click at a point of a control, pressed at a time (ms) the test chooses and released 60 ms
// later. Two clicks at one place within the double-click time make a double click.
inline void ClickAt(QWidget* control, QPoint at, int time,
                    Qt::MouseButton button = Qt::LeftButton) {
    QWindow* window = control->window()->windowHandle();
    const QPointF global = control->mapToGlobal(at);
    const QPointF local = window->mapFromGlobal(global.toPoint());
    qt_handleMouseEvent(window, local, global, button, button, QEvent::MouseButtonPress,
                        Qt::NoModifier, time);
    QApplication::processEvents();
    // A popup that the press opened takes the release.
    window = QApplication::activePopupWidget() ? QApplication::activePopupWidget()->windowHandle()
                                               : window;
    qt_handleMouseEvent(window, window->mapFromGlobal(global.toPoint()), global, Qt::NoButton,
                        button, QEvent::MouseButtonRelease, Qt::NoModifier, time + 60);
    QApplication::processEvents();
}

// The mouse moved with no button held to a point of a control, at a time (ms) the test chooses.
inline void MoveAt(QWidget* control, QPoint at, int time) {
    QWindow* window = control->window()->windowHandle();
    const QPointF global = control->mapToGlobal(at);
    qt_handleMouseEvent(window, window->mapFromGlobal(global.toPoint()), global, Qt::NoButton,
                        Qt::NoButton, QEvent::MouseMove, Qt::NoModifier, time);
    QApplication::processEvents();
}

// A key pressed and released through the window system at a control's window: it goes where the
// window sends its keys, to the focus or to an open popup.
inline void KeyAt(QWidget* control, Qt::Key key) {
    QTest::keyClick(control->window()->windowHandle(), key);
    QApplication::processEvents();
}
