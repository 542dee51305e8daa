// A small installation folder made by each test, and the workbench started on it headless.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/testsupport/scripted_desktop.h"
#include "gui/vcl/application.h"
#include "gui/vcl/std_controls.h"
#include "platform/testsupport/temp_dir.h"

class QTimer;

// The items of a list, in order.
std::vector<std::string> Items(const vcl::TComboBox* box);

// Holds fake tools until the test lets them go, so that the test decides what happens while a
// tool runs, whatever the speed of the machine. A fake waits at the gate (a named pipe) with
// `read _ < gate`; each Release lets one waiting or later fake through.
class ToolGate {
  public:
    explicit ToolGate(std::string path);
    ~ToolGate();
    ToolGate(const ToolGate&) = delete;
    ToolGate& operator=(const ToolGate&) = delete;

    // The shell command that waits at the gate.
    std::string Hold() const;
    void Release();
    // Runs during on the UI thread once a tool run is in progress (inside its caller's wait),
    // then releases the tool.
    void DuringRun(std::function<void()> during);

  private:
    std::string path_;
    int fd_ = -1;
    std::unique_ptr<QTimer> watch_;
};

class WorkbenchTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file below the installation folder, making its folders.
    void WriteFile(const std::string& relative, const std::string& content);
    // Writes an executable shell script below the installation folder.
    void WriteScript(const std::string& relative, const std::string& body);
    std::string ReadFile(const std::string& relative) const;

    // Makes the application and the main window as the program does (the start-up window runs
    // from the main window's create handler).
    void StartWorkbench();

    // A blank in the folder's name: every command line must survive it.
    qelo::support::TempDir dir_{"qelo install "};
    std::string folder_;  // the installation folder, dir_ with a trailing '/'
    qelo::support::ScriptedDesktop desktop_;
    std::unique_ptr<vcl::TApplication> app_;
};
