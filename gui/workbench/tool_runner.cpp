#include "gui/workbench/tool_runner.h"

#include <pthread.h>
#include <QCoreApplication>

#include "gui/vcl/application.h"
#include "gui/vcl/desktop.h"
#include "platform/process_runner.h"

std::string ToolCommand;
std::atomic<int> ToolResult{0};
std::atomic<bool> DebugMode{false};
std::function<void()> OnToolBusyChange;

namespace {
// The run in progress, from StartTool until its WaitForTool returns; UI thread only.
std::shared_ptr<ToolRun> CurrentRun;

// Names the calling thread "MyThread" for debuggers and process lists.
void NameThreadForDebugger() {
    pthread_setname_np(pthread_self(), "MyThread");
}
}  // namespace

std::string QuotedShortPath(const std::string& path, const std::string& tail) {
    return "\"" + path + tail + "\" ";
}

void TMyThread::Execute() {
    NameThreadForDebugger();
    const bool debug = DebugMode;
    // The box is modal for this worker only: the UI thread goes on handling messages, and the
    // tool starts once the box is closed.
    if (debug) vcl::MessageBox(nullptr, command_, "Thread!", vcl::MB_OK);
    ToolResult = qelo::platform::RunCommandLine(command_, debug);
    run_->finished = true;
    // Wakes the UI thread's wait.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

bool ToolBusy() {
    return CurrentRun != nullptr;
}

bool StartTool() {
    if (ToolBusy()) return false;
    CurrentRun = std::make_shared<ToolRun>();
    ToolResult = ToolRunning;
    vcl::TThread::Start(std::make_unique<TMyThread>(ToolCommand, CurrentRun));
    if (OnToolBusyChange) OnToolBusyChange();
    return true;
}

int WaitForTool(const std::function<void()>& pace) {
    const std::shared_ptr<ToolRun> run = CurrentRun;
    while (run && !run->finished) {
        if (pace) {
            vcl::Application->ProcessMessages();
            pace();
        } else {
            vcl::Application->WaitForEvent();
        }
    }
    CurrentRun.reset();
    if (OnToolBusyChange) OnToolBusyChange();
    return ToolResult;
}

int RunTool(const std::function<void()>& pace) {
    if (!StartTool()) return ToolStartFailed;
    return WaitForTool(pace);
}
