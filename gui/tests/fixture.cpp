/*
 * Builds a throwaway installation folder, starts the workbench on it and holds fake tools at a
 * named pipe. SetUp fixes the folder path that the file helpers and StartWorkbench build on. A
 * test puts ToolGate's Hold command in a fake script and calls DuringRun before the blocking tool
 * run, whose event loop then drives the callback.
 */
#include "gui/tests/fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"

namespace fs = std::filesystem;

std::vector<std::string> Items(const vcl::TComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->ItemsCount(); ++i) items.push_back(box->Item(i));
    return items;
}

ToolGate::ToolGate(std::string path) : path_(std::move(path)) {
    fs::create_directories(fs::path(path_).parent_path());
    if (mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make the pipe " << path_;
    // Read and write: the pipe keeps what is released before a fake arrives, and opening it
    // blocks neither side.
    fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) ADD_FAILURE() << "cannot open the pipe " << path_;
}

ToolGate::~ToolGate() {
    if (fd_ >= 0) close(fd_);
    std::error_code ec;
    fs::remove(path_, ec);
}

// The quotes keep a path with blanks as one shell word; a single quote in the path would end it
// early.
std::string ToolGate::Hold() const {
    return "read _ < '" + path_ + "'";
}

void ToolGate::Release() {
    // One newline completes one `read`, so two releases let two fakes through.
    if (write(fd_, "\n", 1) != 1) ADD_FAILURE() << "cannot release the gate " << path_;
}

void ToolGate::DuringRun(std::function<void()> during) {
    watch_ = std::make_unique<QTimer>();
    // Looked at on every pass of the event loop: the run's start is a state, not a moment.
    QObject::connect(watch_.get(), &QTimer::timeout, [this, during = std::move(during)] {
        if (!ToolBusy()) return;
        // Stopped first, so that a callback that runs the event loop itself is not entered again.
        watch_->stop();
        during();
        Release();
    });
    watch_->start(0);
}

void WorkbenchTest::SetUp() {
    folder_ = dir_.path() + "/";
    fs::create_directories(folder_ + "bin");
}

void WorkbenchTest::TearDown() {
    // Destroyed here, while the desktop and the folder still exist.
    app_.reset();
    DebugMode = false;
}

void WorkbenchTest::WriteFile(const std::string& relative, const std::string& content) {
    const fs::path path = folder_ + relative;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the content is on disk before a
    // script is run.
    std::ofstream(path, std::ios::binary) << content;
}

void WorkbenchTest::WriteScript(const std::string& relative, const std::string& body) {
    WriteFile(relative, "#!/bin/sh\n" + body + "\n");
    chmod((folder_ + relative).c_str(), 0755);
}

// A missing file reads as an empty string.
std::string WorkbenchTest::ReadFile(const std::string& relative) const {
    std::ifstream in(folder_ + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WorkbenchTest::StartWorkbench() {
    app_ = std::make_unique<vcl::TApplication>();
    // Set before the form is made, because its create handler already runs the start-up.
    app_->SetExeFolder(folder_);
    app_->CreateForm(Form1);
}
