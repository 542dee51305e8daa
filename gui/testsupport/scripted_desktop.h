// A desktop for tests: message boxes and file dialogs answer from a script, and every request,
// sound and opened target is recorded.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "gui/vcl/desktop.h"

namespace qelo::support {

class ScriptedDesktop : public vcl::Desktop {
  public:
    // Puts itself in place of the real desktop for its lifetime.
    ScriptedDesktop() { vcl::SetDesktop(this); }
    ~ScriptedDesktop() override { vcl::SetDesktop(nullptr); }

    // Answers for the next message boxes, in order. An unscripted box gets IDOK for an OK box,
    // IDNO for a Yes/No box and IDCANCEL for an OK/Cancel box.
    std::deque<int> answers;
    // Chosen paths for the next file dialogs; an empty entry cancels.
    std::deque<std::vector<std::string>> choices;
    // Runs when a box is shown, before it is answered.
    std::function<void(const vcl::MessageBoxRequest&)> onMessageBox;
    // Leaves the boxes shown without waiting (a worker thread's) open until a test answers them
    // through AnswerOpenBox; otherwise they are answered at once like the others.
    bool holdOpenBoxes = false;
    // The number of such boxes still open, and the oldest of them answered.
    size_t OpenBoxes();
    void AnswerOpenBox(int answer);

    std::vector<vcl::MessageBoxRequest> boxes;
    std::vector<vcl::FileDialogRequest> dialogs;
    std::vector<std::string> sounds;
    std::vector<std::string> opened;
    std::vector<QWidget*> openOwners;  // the owner given with each opened target

    int MessageBox(const vcl::MessageBoxRequest& request) override;
    void ShowMessageBox(const vcl::MessageBoxRequest& request,
                        std::function<void(int)> done) override;
    std::optional<std::vector<std::string>> ChooseFiles(
        const vcl::FileDialogRequest& request) override;
    void PlaySystemSound(const std::string& alias) override;
    void Open(QWidget* owner, const std::string& target) override;

  private:
    std::mutex mutex_;
    std::deque<std::function<void(int)>> open_;
};

}  // namespace qelo::support
