#include "gui/tests/fixture.h"

#include <sys/stat.h>
#include <unistd.h>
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

void WorkbenchTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A blank in the folder's name: every command line must survive it.
    folder_ = ::testing::TempDir() + "qelo install " + std::to_string(getpid()) + "-" +
              info->test_suite_name() + "-" + info->name() + "/";
    fs::remove_all(folder_);
    fs::create_directories(folder_ + "bin");
}

void WorkbenchTest::TearDown() {
    app_.reset();
    DebugMode = false;
    fs::remove_all(folder_);
}

void WorkbenchTest::WriteFile(const std::string& relative, const std::string& content) {
    const fs::path path = folder_ + relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

void WorkbenchTest::WriteScript(const std::string& relative, const std::string& body) {
    WriteFile(relative, "#!/bin/sh\n" + body + "\n");
    chmod((folder_ + relative).c_str(), 0755);
}

std::string WorkbenchTest::ReadFile(const std::string& relative) const {
    std::ifstream in(folder_ + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WorkbenchTest::StartWorkbench() {
    app_ = std::make_unique<vcl::TApplication>();
    app_->SetExeFolder(folder_);
    app_->CreateForm(Form1);
}
