// A form: a top-level window with its caption, client size, colour and life-cycle events.
#pragma once

#include <QWidget>

#include "gui/vcl/control.h"

namespace vcl {

class TForm : public TControl<QWidget> {
  public:
    TForm();
    ~TForm() override;

    std::string Caption() const { return windowTitle().toStdString(); }
    void SetCaption(const std::string& c) { setWindowTitle(QString::fromStdString(c)); }
    void SetClientSize(int w, int h);
    void SetColor(TColor c);
    // A single, fixed border: the user cannot resize the window.
    void SetFixedBorder();
    // No border at all.
    void SetNoBorder();
    void CenterOnScreen();

    // Shows the form and makes it the active form; OnActivate runs before Show returns when
    // the form was not the active one.
    void Show();
    void Hide() { hide(); }
    // Closes the form; closing the main form ends the program.
    void Close() { close(); }
    void BringToFront();

    // Runs the create handler; the application calls it once the form is built.
    void DoCreate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void Activate();
};

}  // namespace vcl
