/*
 * Maps a form's life cycle onto a Qt top-level window and keeps the application object informed of
 * it. Show and window activation both end in Activate, which tells the application first and then
 * runs OnActivate; closing the main form terminates the program.
 */
#include "gui/vcl/forms.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "gui/vcl/application.h"

namespace vcl {

TForm::TForm() : TControl<QWidget>(nullptr) {
    // A closed form is only hidden, so it can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TForm::~TForm() {
    // Set before the base destructor deletes the child controls, whose enter and leave handlers
    // check it.
    setProperty(kFormTearingDown, true);
    if (Application) Application->FormDestroyed(this);
}

void TForm::SetClientSize(int w, int h) {
    resize(w, h);
}

void TForm::SetColor(TColor c) {
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(c));
    setPalette(p);
    setAutoFillBackground(true);
}

void TForm::SetFixedBorder() {
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Freezes the size the form has now, so the client size must be set first.
    setFixedSize(size());
}

void TForm::SetNoBorder() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
}

void TForm::CenterOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // A 400 by 300 form in a 1920 by 1040 area at 0,0 moves to 760,370.
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }
}

void TForm::Show() {
    show();
    raise();
    activateWindow();
    Activate();
}

void TForm::BringToFront() {
    raise();
    activateWindow();
}

void TForm::DoCreate() {
    if (OnCreate) Fire([&] { OnCreate(this); });
}

void TForm::Activate() {
    if (!Application || Application->ActiveForm() == this) return;
    Application->FormActivated(this);
    if (OnActivate) Fire([&] { OnActivate(this); });
}

bool TForm::event(QEvent* e) {
    // Activation by the window system counts only when it comes from another form of the
    // program: a closed message box or a switch between programs leaves the active form as it was.
    if (e->type() == QEvent::WindowActivate) Activate();
    return TControl<QWidget>::event(e);
}

void TForm::closeEvent(QCloseEvent* e) {
    TControl<QWidget>::closeEvent(e);
    if (Application && Application->MainForm() == this) Application->Terminate();
}

}  // namespace vcl
