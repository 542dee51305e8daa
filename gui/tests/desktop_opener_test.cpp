// The real desktop's opener: xdg-open runs without the window waiting for it, and a failure,
// whenever it comes, shows one box over the window that asked. A stand-in xdg-open on PATH tells
// the test that it started and with which arguments, and ends only when the test releases it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/vcl/desktop.h"
#include "platform/testsupport/inheritance_probe.h"
#include "platform/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class DesktopOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = dir_.path() + "/";
        fs::create_directories(folder_ + "bin");
        for (const char* fifo : {"started", "release"}) {
            ASSERT_EQ(mkfifo((folder_ + fifo).c_str(), 0600), 0);
        }
        // Held open both ways, so that neither the test nor the stand-in ever blocks on opening.
        started_ = open((folder_ + "started").c_str(), O_RDWR);
        release_ = open((folder_ + "release").c_str(), O_RDWR);
        // Only the stand-in's folder: an opener of the machine is never found.
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (folder_ + "bin").c_str(), 1);
    }

    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        for (QMessageBox* box : Boxes()) delete box;
        close(started_);
        close(release_);
    }

    // The stand-in: reports its process id and arguments, then ends with the code the test
    // releases it with ("kill": killed by a signal), after a message of its own on standard error.
    void InstallStandIn() {
        const std::string path = folder_ + "bin/xdg-open";
        const std::string started = "'" + folder_ + "started'";
        const std::string release = "'" + folder_ + "release'";
        std::ofstream(path) << "#!/bin/sh\n"
                            << "printf '%s\\n%s\\n%s\\n' \"$$\" \"$#\" \"$1\" > " << started << "\n"
                            << "read code < " << release << "\n"
                            << "echo \"stand-in: no viewer for $1\" >&2\n"
                            << "[ \"$code\" = kill ] && kill -9 $$\n"
                            << "exit \"$code\"\n";
        chmod(path.c_str(), 0755);
    }

    // A stand-in that writes down what it got from the workbench besides its argument, then
    // reports its start and ends at once.
    std::string InstallInspectingStandIn() {
        const std::string path = folder_ + "bin/xdg-open";
        const std::string report = folder_ + "report";
        std::ofstream(path) << qelo::support::InheritanceReportScript(report)
                            << "printf '%s\\n%s\\n%s\\n' \"$$\" \"$#\" \"$1\" > '" << folder_
                            << "started'\n";
        chmod(path.c_str(), 0755);
        return report;
    }

    struct Started {
        pid_t pid = 0;
        std::string argumentCount;
        std::string argument;
    };
    // What the stand-in reported when it started; the wait is bounded, so that an opener that
    // never starts fails the test instead of hanging it.
    Started WaitForStart() {
        std::string text;
        while (std::count(text.begin(), text.end(), '\n') < 3) {
            pollfd p{started_, POLLIN, 0};
            if (poll(&p, 1, 20000) != 1) break;
            char c = 0;
            if (read(started_, &c, 1) != 1) break;
            text += c;
        }
        Started s;
        std::istringstream in(text);
        std::string pid;
        std::getline(in, pid);
        std::getline(in, s.argumentCount);
        std::getline(in, s.argument);
        s.pid = pid.empty() ? 0 : std::stoi(pid);
        return s;
    }

    void Release(const std::string& how) {
        const std::string line = how + "\n";
        ASSERT_EQ(write(release_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    // Whether the process has ended and been waited for: a zombie is still found.
    static bool Reaped(pid_t pid) {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
               errno == ECHILD;
    }

    // The opener's end reaches the window through its event loop, and only through it.
    static void WaitUntilReaped(pid_t pid) {
        siginfo_t info{};
        // Blocks until the stand-in has ended, without waiting for it in the desktop's place.
        waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        EXPECT_TRUE(QTest::qWaitFor([pid] { return Reaped(pid); }, 20000));
    }

    static std::vector<QMessageBox*> Boxes() {
        std::vector<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) boxes.push_back(box);
        }
        return boxes;
    }

    void ExpectOpenErrorBox(QMessageBox* box, const std::string& target) {
        EXPECT_EQ(box->windowTitle().toStdString(), "Open Error!");
        EXPECT_EQ(box->text().toStdString(), "Cannot open \"" + target + "\".");
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->parentWidget(), &window_);
        // OK closes it.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        EXPECT_FALSE(box->isVisible());
    }

    qelo::support::TempDir dir_{"qelo opener "};
    std::string folder_;  // dir_ with a trailing '/'

    std::string oldPath_;
    int started_ = -1;
    int release_ = -1;
    QWidget window_;
};

// A path with blanks, quotes and what a shell would expand or split on, as one argument.
const std::string kTarget = "/tmp/a b/\"note\" 'x' $(touch pwned); `id` *.pdf";

TEST_F(DesktopOpenerTest, ReportsAFailureWhenTheOpenerEndsAndNothingOnSuccess) {
    InstallStandIn();
    struct Case {
        const char* release;
        size_t boxes;
    };
    for (const Case& c : {Case{"0", 0}, Case{"4", 1}, Case{"kill", 1}}) {
        SCOPED_TRACE(c.release);
        ::testing::internal::CaptureStderr();
        vcl::TheDesktop().Open(&window_, kTarget);
        const Started s = WaitForStart();
        ASSERT_NE(s.pid, 0);
        EXPECT_EQ(s.argumentCount, "1");
        EXPECT_EQ(s.argument, kTarget);
        // The window goes on while the opener runs.
        QCoreApplication::processEvents();
        EXPECT_TRUE(Boxes().empty());
        EXPECT_FALSE(Reaped(s.pid));

        Release(c.release);
        WaitUntilReaped(s.pid);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.boxes) {
            EXPECT_NE(err.find("stand-in: no viewer for " + kTarget), std::string::npos);
        }
        const std::vector<QMessageBox*> boxes = Boxes();
        ASSERT_EQ(boxes.size(), c.boxes);
        for (QMessageBox* box : boxes) ExpectOpenErrorBox(box, kTarget);
    }
}

TEST_F(DesktopOpenerTest, OneBoxForEachFailedOpen) {
    InstallStandIn();
    const std::vector<std::string> targets = {"https://example.com/a", "mailto:a@example.com"};
    // One opener at a time: two stand-ins reading the one release pipe could split a line.
    for (const std::string& target : targets) {
        vcl::TheDesktop().Open(&window_, target);
        const pid_t pid = WaitForStart().pid;
        ASSERT_NE(pid, 0);
        Release("1");
        WaitUntilReaped(pid);
    }
    std::vector<std::string> texts;
    for (QMessageBox* box : Boxes()) texts.push_back(box->text().toStdString());
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Cannot open \"https://example.com/a\".",
                                               "Cannot open \"mailto:a@example.com\"."}));
}

TEST_F(DesktopOpenerTest, AMissingOpenerIsAFailure) {
    ::testing::internal::CaptureStderr();
    vcl::TheDesktop().Open(&window_, kTarget);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("xdg-open"), std::string::npos);
    EXPECT_NE(err.find(kTarget), std::string::npos);
    const std::vector<QMessageBox*> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    ExpectOpenErrorBox(boxes[0], kTarget);
}

// The opener gets nothing of the workbench but its argument, environment and standard streams:
// whatever the workbench has open, blocked or ignored, the opener (and the viewer it starts)
// starts with only descriptors 0 to 2 and every signal at its default.
TEST_F(DesktopOpenerTest, TheOpenerInheritsNoDescriptorAndNoSignalSetting) {
    const std::string report = InstallInspectingStandIn();
    {
        const qelo::support::ParentClutter clutter(folder_ + "held");
        ASSERT_TRUE(clutter.ok());
        vcl::TheDesktop().Open(&window_, kTarget);
    }
    const pid_t pid = WaitForStart().pid;
    ASSERT_NE(pid, 0);
    WaitUntilReaped(pid);
    std::ifstream in(report);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, qelo::support::kNothingInherited);
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
