#include "gui/vcl/desktop.h"

#include <canberra.h>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <future>
#include <memory>
#include <mutex>

#include "gui/vcl/alsa_errors.h"
#include "gui/vcl/opener.h"

namespace vcl {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The class library's "name|pattern|..." filter as Qt's "name (pattern);;...".
QString QtFilter(const std::string& filter) {
    const QStringList parts = Q(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(';', ' ');
        out << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + pattern + ")");
    }
    return out.join(";;");
}

// Event sounds through the desktop's sound theme; a machine without a sound service stays silent.
class EventSounds {
  public:
    EventSounds() {
        // The sound theme plays through the sound card library, which would print its errors.
        SilenceAlsaErrors();
        if (ca_context_create(&context_) != CA_SUCCESS) context_ = nullptr;
    }
    ~EventSounds() {
        if (context_) ca_context_destroy(context_);
    }
    EventSounds(const EventSounds&) = delete;
    EventSounds& operator=(const EventSounds&) = delete;
    void Play(const char* eventId) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (context_) ca_context_play(context_, 0, CA_PROP_EVENT_ID, eventId, nullptr);
    }

  private:
    ca_context* context_ = nullptr;
    std::mutex mutex_;
};

// Sets up a box with the caption, text, icon and buttons of the request.
void SetUpBox(QMessageBox& box, const MessageBoxRequest& r) {
    box.setWindowTitle(Q(r.caption));
    // The text is shown as given, never read as markup (a path may hold "<b>").
    box.setTextFormat(Qt::PlainText);
    box.setText(Q(r.text));
    switch (r.flags & 0xF0) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    switch (r.flags & 0x0F) {
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
}

// The answer for the button that closed a box; closing it otherwise answers No or OK.
int Answer(int button, int flags) {
    switch (button) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Ok:
            return IDOK;
        default:
            return (flags & 0x0F) == MB_YESNO ? IDNO : IDOK;
    }
}

class QtDesktop : public Desktop {
  public:
    int MessageBox(const MessageBoxRequest& r) override {
        QMessageBox box(r.owner);
        SetUpBox(box, r);
        return Answer(box.exec(), r.flags);
    }

    void ShowMessageBox(const MessageBoxRequest& r, std::function<void(int)> done) override {
        auto* box = new QMessageBox(r.owner);
        SetUpBox(*box, r);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box, [box, flags = r.flags, done] {
            done(Answer(box->standardButton(box->clickedButton()), flags));
        });
        box->show();
    }

    std::optional<std::vector<std::string>> ChooseFiles(const FileDialogRequest& r) override {
        QFileDialog dialog(QApplication::activeWindow(), Q(r.title), Q(r.initialDir),
                           QtFilter(r.filter));
        dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(r.save          ? QFileDialog::AnyFile
                           : r.multiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
        // The callers ask their own overwrite questions.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!r.defaultExt.empty()) {
            std::string ext = r.defaultExt;
            if (ext[0] == '.') ext.erase(0, 1);
            dialog.setDefaultSuffix(Q(ext));
        }
        if (!r.fileName.empty()) dialog.selectFile(Q(r.fileName));
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        std::vector<std::string> paths;
        for (const QString& f : dialog.selectedFiles()) paths.push_back(f.toStdString());
        return paths;
    }

    void PlaySystemSound(const std::string& alias) override {
        static EventSounds sounds;
        sounds.Play(alias == "SYSTEMHAND" ? "dialog-error" : "dialog-information");
    }

    void Open(QWidget* owner, const std::string& target) override {
        // The window may be gone by the time the opener ends; the box then has no owner.
        StartOpener(target, [this, owner = QPointer<QWidget>(owner), target] {
            const MessageBoxRequest box{owner, "Cannot open \"" + target + "\".", "Open Error!",
                                        MB_OK | MB_ICONERROR};
            ShowMessageBox(box, [](int) {});
        });
    }
};

Desktop* current = nullptr;

}  // namespace

Desktop& TheDesktop() {
    static QtDesktop real;
    return current ? *current : real;
}

void SetDesktop(Desktop* desktop) {
    current = desktop;
}

int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, int flags) {
    const MessageBoxRequest request{owner, text, caption, flags};
    if (QThread::currentThread() == qApp->thread()) return TheDesktop().MessageBox(request);
    // A modeless box on the UI thread, so that its loop goes on (a blocking call would run the
    // box's own loop inside the UI thread's wait and freeze the caller's progress display).
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    QMetaObject::invokeMethod(qApp, [request, answer] {
        TheDesktop().ShowMessageBox(request, [answer](int a) { answer->set_value(a); });
    });
    return result.get();
}

}  // namespace vcl
