#include "gui/workbench/tool_runner.h"

#include <pthread.h>
#include <QCoreApplication>

#include "gui/vcl/application.h"
#include "gui/vcl/desktop.h"
#include "platform/process_runner.h"

std::string ToolCommand;
std::atomic<int> ToolResult{0};
std::atomic<bool> DebugMode{false};

namespace {
// Set by the worker after it has stored ToolResult.
std::atomic<bool> ToolFinished{true};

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
    const std::string command = ToolCommand;
    const bool debug = DebugMode;
    // The box is modal for this worker only: the UI thread goes on handling messages, and the
    // tool starts once the box is closed.
    if (debug) vcl::MessageBox(nullptr, command, "Thread!", vcl::MB_OK);
    ToolResult = qelo::platform::RunCommandLine(command, debug);
    ToolFinished = true;
    // Wakes the UI thread's wait.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

void StartTool() {
    ToolResult = ToolRunning;
    ToolFinished = false;
    vcl::TThread::Start(std::make_unique<TMyThread>());
}

int WaitForTool(const std::function<void()>& pace) {
    while (!ToolFinished) {
        if (pace) {
            vcl::Application->ProcessMessages();
            pace();
        } else {
            vcl::Application->WaitForEvent();
        }
    }
    return ToolResult;
}
