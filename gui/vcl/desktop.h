// The desktop services that the forms use: modal boxes, file dialogs, event sounds and opening a
// document or link. All of them go through one interface, so that tests can script the answers
// and observe what was asked, and every handler runs headless.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vcl {

// Buttons, icons and answers of a message box, with the values of the Windows message box.
enum : int {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
    QWidget* owner = nullptr;  // null: a box owned by no window
    std::string text;
    std::string caption;
    int flags = MB_OK;
};

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string filter;  // the class library's form: "name|pattern|name|pattern"
    std::string defaultExt;
    std::string fileName;
    std::string initialDir;
    bool multiSelect = false;
};

class Desktop {
  public:
    virtual ~Desktop() = default;
    // Returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const MessageBoxRequest& request) = 0;
    // Shows a box without waiting for it: done receives the answer on the UI thread once the box
    // is closed. The box of a worker thread goes this way, so that it blocks only that worker.
    virtual void ShowMessageBox(const MessageBoxRequest& request, std::function<void(int)> done) {
        done(MessageBox(request));
    }
    // The chosen paths, or nothing when the user cancels.
    virtual std::optional<std::vector<std::string>> ChooseFiles(
        const FileDialogRequest& request) = 0;
    // "SYSTEMDEFAULT" or "SYSTEMHAND"; played without waiting, and silently dropped where no
    // sound can be played.
    virtual void PlaySystemSound(const std::string& alias) = 0;
    // A file path, or a link such as "https://..." or "mailto:...", with the desktop's opener,
    // without waiting for it. When the opener fails, whenever that is, a box owned by owner says
    // so; the caller never learns of it.
    virtual void Open(QWidget* owner, const std::string& target) = 0;
};

// The desktop in use: the real one unless a test has put its own in place (null restores it).
Desktop& TheDesktop();
void SetDesktop(Desktop* desktop);

// A message box as the Windows call shows it. From a worker thread the box is modal for that
// thread only: the UI thread shows it and goes on handling its messages, and the worker waits for
// the answer.
int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, int flags);

}  // namespace vcl
