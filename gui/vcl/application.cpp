#include "gui/vcl/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "gui/vcl/desktop.h"
#include "gui/vcl/forms.h"
#include "platform/program_folder.h"

namespace vcl {

TApplication* Application = nullptr;

TApplication::TApplication() : exeFolder_(qelo::platform::ExecutableFolder()) {
    Application = this;
    // The main form's closing ends the program, not the last visible window: the start-up
    // window goes away before the main window shows.
    QApplication::setQuitOnLastWindowClosed(false);
    if (qApp) {
        // The click guard judges a press at its window, before any widget has it; the other stops
        // the input at a widget that may not take it.
        qApp->installEventFilter(&clickGuard_);
        qApp->installEventFilter(&disabledControlGuard_);
    }
}

TApplication::~TApplication() {
    // Newest first, as owned components go.
    while (!forms_.empty()) {
        TForm* form = forms_.back();
        forms_.pop_back();
        delete form;
    }
    if (Application == this) Application = nullptr;
}

void TApplication::Adopt(TForm* form) {
    forms_.push_back(form);
    if (!mainForm_) mainForm_ = form;
}

void TApplication::FormActivated(TForm* form) {
    activeForm_ = form;
}

void TApplication::FormDestroyed(TForm* form) {
    if (activeForm_ == form) activeForm_ = nullptr;
    if (mainForm_ == form) mainForm_ = nullptr;
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}

void TApplication::Run() {
    if (!mainForm_ || terminated_) return;
    if (ShowMainForm) mainForm_->Show();
    running_ = true;
    QApplication::exec();
    running_ = false;
}

void TApplication::Terminate() {
    terminated_ = true;
    // Outside Run there is no loop to end; a quit request left pending would end the next one.
    if (running_) QApplication::exit(0);
}

void TApplication::ProcessMessages() {
    QApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TApplication::WaitForEvent() {
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::ShowException(const std::string& message) {
    MessageBox(nullptr, message, Title, MB_OK | MB_ICONERROR);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("");
    }
}

void TApplication::SetExeFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    exeFolder_ = std::move(folder);
}

}  // namespace vcl
