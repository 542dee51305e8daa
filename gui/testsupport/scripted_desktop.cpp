/*
 * Answers message boxes and file dialogs from the queues a test fills and records what was asked.
 * A box shown without waiting takes the same path at once, or, with holdOpenBoxes set, leaves its
 * callback in open_ until AnswerOpenBox runs it. These methods hold mutex_ while they touch the
 * records and queues, but run callbacks outside it.
 */
#include "gui/testsupport/scripted_desktop.h"

namespace qelo::support {

using namespace vcl;

int ScriptedDesktop::MessageBox(const MessageBoxRequest& request) {
    // Runs before the lock is taken: the mutex is not recursive, so a handler calling OpenBoxes or
    // AnswerOpenBox under it would deadlock.
    if (onMessageBox) onMessageBox(request);
    std::lock_guard<std::mutex> lock(mutex_);
    boxes.push_back(request);
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // The low four bits hold the button set; masking keeps an icon flag from hiding it.
    switch (request.flags & 0x0F) {
        case MB_YESNO:
            return IDNO;
        case MB_OKCANCEL:
            return IDCANCEL;
        default:
            return IDOK;
    }
}

void ScriptedDesktop::ShowMessageBox(const MessageBoxRequest& request,
                                     std::function<void(int)> done) {
    if (!holdOpenBoxes) {
        done(MessageBox(request));
        return;
    }
    if (onMessageBox) onMessageBox(request);
    std::lock_guard<std::mutex> lock(mutex_);
    boxes.push_back(request);
    open_.push_back(std::move(done));
}

size_t ScriptedDesktop::OpenBoxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_.size();
}

void ScriptedDesktop::AnswerOpenBox(int answer) {
    std::function<void(int)> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (open_.empty()) return;
        done = std::move(open_.front());
        open_.pop_front();
    }
    // Called after the lock is released, since the callback may show another box.
    done(answer);
}

std::optional<std::vector<std::string>> ScriptedDesktop::ChooseFiles(
    const FileDialogRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    dialogs.push_back(request);
    if (choices.empty()) return std::nullopt;
    auto chosen = choices.front();
    choices.pop_front();
    if (chosen.empty()) return std::nullopt;
    return chosen;
}

void ScriptedDesktop::PlaySystemSound(const std::string& alias) {
    std::lock_guard<std::mutex> lock(mutex_);
    sounds.push_back(alias);
}

void ScriptedDesktop::Open(QWidget* owner, const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    opened.push_back(target);
    openOwners.push_back(owner);
}

}  // namespace qelo::support
