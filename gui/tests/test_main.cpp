// The GUI tests share one QApplication, made before any test runs, and never need a display; they
// run in user folders of their own, as every test program does.
#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>

#include "platform/testsupport/user_folders.h"

int main(int argc, char** argv) {
    // Headless also where the test list is read at build time, outside CTest's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const qelo::support::FreshUserFolders folders;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
