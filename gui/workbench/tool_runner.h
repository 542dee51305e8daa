// Running a console tool on a worker thread while the windows stay live.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "gui/vcl/thread.h"
#include "platform/process_runner.h"

// The command line of the next run: the program first, then its arguments.
extern std::string ToolCommand;
// ToolRunning while a tool runs, then its exit code, ToolStartFailed or ToolNoExitCode.
extern std::atomic<int> ToolResult;
// Show each tool's command line before the run and give the tool the workbench's console.
extern std::atomic<bool> DebugMode;

constexpr int ToolRunning = 99;
constexpr int ToolStartFailed = qelo::platform::kProcessNotStarted;
constexpr int ToolNoExitCode = qelo::platform::kProcessNoExitCode;

// A double quote, the path (its short form is the path itself here), the tail, a double quote
// and one blank: the shape of every path argument of a command line.
std::string QuotedShortPath(const std::string& path, const std::string& tail);

// Runs ToolCommand as a child process and stores its result in ToolResult, then frees itself.
class TMyThread : public vcl::TThread {
  protected:
    void Execute() override;
};

// Sets ToolResult to ToolRunning and starts a TMyThread for ToolCommand.
void StartTool();

// Waits until the run started last has stored its result and returns ToolResult. Each pass
// handles the window messages and then runs pace (a caller's pause and progress display);
// without pace the wait sleeps until the worker wakes it. A tool that exits with the code 99 is
// told from a running one, since the worker marks the end of the run apart from the code.
int WaitForTool(const std::function<void()>& pace = {});
