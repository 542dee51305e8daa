// A small installation folder made by each test, and the workbench started on it headless.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/vcl/application.h"
#include "gui/vcl/scripted_desktop.h"
#include "gui/vcl/std_controls.h"

// The items of a list, in order.
std::vector<std::string> Items(const vcl::TComboBox* box);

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

    std::string folder_;  // the installation folder, with a trailing '/'
    vcl::ScriptedDesktop desktop_;
    std::unique_ptr<vcl::TApplication> app_;
};
