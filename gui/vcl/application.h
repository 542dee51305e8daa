// The application object: message loop, main form and the exception box.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "gui/vcl/click_guard.h"
#include "gui/vcl/disabled_controls.h"

class QApplication;

namespace vcl {

class TForm;

class TApplication {
  public:
    // Uses the QApplication that the program or test has made.
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // When off, Run does not show the main form.
    bool ShowMainForm = true;
    std::string Title = "Qelo_Sound";

    // Makes a form: sets ref before the form's create handler runs, so that handlers started
    // from it can reach the form through ref. The first form made becomes the main form.
    template <class T, class... Args>
    void CreateForm(T*& ref, Args&&... args) {
        ref = new T(std::forward<Args>(args)...);
        Adopt(ref);
        ref->DoCreate();
    }

    TForm* MainForm() const { return mainForm_; }
    // Runs the message loop until the main form closes or Terminate is called.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Handles the pending events once, without waiting.
    void ProcessMessages();
    // Handles events while waiting ms milliseconds: the window stays live during the pause.
    void Wait(int ms);
    // Handles events, waiting until at least one arrives (a worker's wake-up included).
    void WaitForEvent();

    // The exception box: the message with the application's title and the error icon.
    void ShowException(const std::string& message);
    // Runs an event handler; an exception that escapes it is shown by the exception box and
    // the program goes on.
    void Dispatch(const std::function<void()>& handler);

    // The folder of the running program, with a trailing '/'; a test may point it at a fixture.
    const std::string& ExeFolder() const { return exeFolder_; }
    void SetExeFolder(std::string folder);

    // The form that was activated last; message boxes and other programs do not count.
    TForm* ActiveForm() const { return activeForm_; }
    void FormActivated(TForm* form);
    void FormDestroyed(TForm* form);

  private:
    void Adopt(TForm* form);
    TForm* mainForm_ = nullptr;
    TForm* activeForm_ = nullptr;
    bool terminated_ = false;
    bool running_ = false;
    std::string exeFolder_;
    // Forms owned by the application, deleted when it ends.
    std::vector<TForm*> forms_;
    ClickGuard clickGuard_;
    DisabledControlGuard disabledControlGuard_;
};

// The application object of the running program.
extern TApplication* Application;

}  // namespace vcl
