// Running a console tool on a worker thread while the windows stay live.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "gui/vcl/thread.h"
#include "platform/process_runner.h"

// The command line of the next run: the program first, then its arguments.
extern std::string ToolCommand;
// ToolRunning while a tool runs, then its exit code, ToolStartFailed or ToolNoExitCode.
extern std::atomic<int> ToolResult;
// Show each tool's command line before the run and give the tool the workbench's console.
extern std::atomic<bool> DebugMode;
// Runs on the UI thread when a run starts and when its caller has its result (ToolBusy changed):
// what can start a run shows there whether it can.
extern std::function<void()> OnToolBusyChange;

constexpr int ToolRunning = 99;
constexpr int ToolStartFailed = qelo::platform::kProcessNotStarted;
constexpr int ToolNoExitCode = qelo::platform::kProcessNoExitCode;

// A double quote, the path (its short form is the path itself here), the tail, a double quote
// and one blank: the shape of every path argument of a command line.
std::string QuotedShortPath(const std::string& path, const std::string& tail);

// The end of one run, set by its worker once ToolResult holds the run's result.
struct ToolRun {
    std::atomic<bool> finished{false};
};

// Runs one command line as a child process and stores its result in ToolResult, then frees
// itself. The command is copied when the run starts, so that the worker never reads a
// ToolCommand that the UI thread may be writing.
class TMyThread : public vcl::TThread {
  public:
    TMyThread(std::string command, std::shared_ptr<ToolRun> run)
        : command_(std::move(command)), run_(std::move(run)) {}

  protected:
    void Execute() override;

  private:
    const std::string command_;
    const std::shared_ptr<ToolRun> run_;
};

// True from the start of a run until WaitForTool has handed its result to the caller. Only one
// run may be in progress: while one is, the Compile button is greyed, it and the Writer page's
// actions do nothing, and the main window stays open.
bool ToolBusy();

// Sets ToolResult to ToolRunning and starts a TMyThread for ToolCommand. While another run is in
// progress it starts nothing, changes nothing and returns false.
[[nodiscard]] bool StartTool();

// Waits until the run started last has stored its result, ends the run and returns ToolResult.
// Each pass handles the window messages and then runs pace (a caller's pause and progress
// display); without pace the wait sleeps until the worker wakes it. A tool that exits with the
// code 99 is told from a running one, since the worker marks the end of the run apart from the
// code.
int WaitForTool(const std::function<void()>& pace = {});

// StartTool and WaitForTool; ToolStartFailed, with nothing started, while another run is in
// progress.
int RunTool(const std::function<void()>& pace = {});
