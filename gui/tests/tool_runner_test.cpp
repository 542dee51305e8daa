/*
 * Tests running an external tool: the command line goes into ToolCommand, StartTool begins the
 * run, WaitForTool returns its exit code, and RunTool covers both in one call. The tools are small
 * shell scripts written into the test's folder, and several leave a file behind as proof that they
 * ran. Command, result and debug mode are shared state, so a second run is refused while one is in
 * progress. In debug mode a box shows the command first, and the tool starts once it is answered.
 */
#include <QThread>
#include <fstream>

#include "gui/tests/fixture.h"
#include "gui/workbench/tool_runner.h"

namespace {

// Needs a TApplication but not the forms, so no test here calls StartWorkbench.
class ToolRunnerTest : public WorkbenchTest {
  protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        app_ = std::make_unique<vcl::TApplication>();
        DebugMode = false;
    }
    void TearDown() override {
        // DebugMode outlives the fixture; left on, it would bring up the command box in later
        // tests.
        DebugMode = false;
        WorkbenchTest::TearDown();
    }
    int Run(const std::string& command) {
        ToolCommand = command;
        return RunTool();
    }
};

TEST_F(ToolRunnerTest, QuotedShortPathShape) {
    // The result ends in a blank after the closing quote, so pieces and arguments can be appended
    // as they are. An empty second part quotes the first one alone.
    EXPECT_EQ(QuotedShortPath("/opt/q s/", "bin/qelgen"), "\"/opt/q s/bin/qelgen\" ");
    EXPECT_EQ(QuotedShortPath("/a/", "x") + QuotedShortPath("/b/", "y"), "\"/a/x\" \"/b/y\" ");
    EXPECT_EQ(QuotedShortPath("/u/img.dat", ""), "\"/u/img.dat\" ");
}

TEST_F(ToolRunnerTest, ExitCodesOfTools) {
    // The installation folder has blanks in its name; only the quoting keeps it whole.
    struct Case {
        const char* body;
        // An exit code of 250 comes back as 250 - 256 = -6, while 99 stays 99. The last script
        // kills itself with a signal, so it has no exit code to report.
        int expected;
    } cases[] = {
        {"exit 0", 0},
        {"exit 250", -6},
        {"exit 99", 99},  // a tool's own 99 still ends the wait
        {"kill -KILL $$", ToolNoExitCode},
    };
    for (const auto& c : cases) {
        WriteScript("bin/tool", c.body);
        EXPECT_EQ(Run(QuotedShortPath(folder_, "bin/tool") + "a b"), c.expected) << c.body;
        EXPECT_EQ(ToolResult, c.expected);
    }
    // No such script was written. The failed start is reported by the return value alone, without
    // a box.
    EXPECT_EQ(Run(QuotedShortPath(folder_, "bin/missing") + "version"), ToolStartFailed);
    EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(ToolRunnerTest, ArgumentsArriveAsTheCommandLineGroupsThem) {
    // The script writes each argument it receives in angle brackets to a file beside itself, so a
    // path split at its blank would show up as two pairs.
    WriteScript("bin/tool", "for a in \"$@\"; do printf '<%s>' \"$a\"; done > \"$0.args\"");
    const std::string image = folder_ + "my image.dat";
    EXPECT_EQ(Run(QuotedShortPath(folder_, "bin/tool") + "Program " + QuotedShortPath(image, "") +
                  "Qelo10"),
              0);
    EXPECT_EQ(ReadFile("bin/tool.args"), "<Program><" + image + "><Qelo10>");
}

TEST_F(ToolRunnerTest, DebugModeShowsTheCommandBeforeTheToolStarts) {
    WriteScript("bin/tool", "touch \"$0.ran\"");
    const std::string command = QuotedShortPath(folder_, "bin/tool") + "version nonwait";
    // Starts as true, so the test also fails if the box never appears.
    bool ranBeforeBox = true;
    desktop_.onMessageBox = [&](const vcl::MessageBoxRequest&) {
        ranBeforeBox = std::ifstream(folder_ + "bin/tool.ran").good();
    };
    DebugMode = true;
    EXPECT_EQ(Run(command), 0);
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].caption, "Thread!");
    EXPECT_EQ(desktop_.boxes[0].text, command);
    EXPECT_EQ(desktop_.boxes[0].owner, nullptr);
    EXPECT_FALSE(ranBeforeBox);
    EXPECT_TRUE(std::ifstream(folder_ + "bin/tool.ran").good());
}

TEST_F(ToolRunnerTest, DebugBoxBlocksOnlyTheWorker) {
    // While "Thread!" is open the caller's wait goes on pacing (the start-up window's dots move),
    // and the tool starts only once the box is answered.
    WriteScript("bin/tool", "touch \"$0.ran\"");
    // Keeps the box open until AnswerOpenBox, so the wait can be watched meanwhile.
    desktop_.holdOpenBoxes = true;
    DebugMode = true;
    ToolCommand = QuotedShortPath(folder_, "bin/tool");
    ASSERT_TRUE(StartTool());
    int pacesWhileOpen = 0;
    bool ranWhileOpen = false;
    const int result = WaitForTool([&] {
        QThread::msleep(5);
        // Paces before the box appears or after its answer do not count, which is why the total is
        // exactly 20.
        if (desktop_.OpenBoxes() == 0) return;
        ranWhileOpen |= std::ifstream(folder_ + "bin/tool.ran").good();
        if (++pacesWhileOpen == 20) desktop_.AnswerOpenBox(vcl::IDOK);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pacesWhileOpen, 20);
    EXPECT_FALSE(ranWhileOpen);
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].caption, "Thread!");
    EXPECT_TRUE(std::ifstream(folder_ + "bin/tool.ran").good());
}

}  // namespace

namespace {

// A run that starts while another is in progress would take over the shared result: the first
// caller would then read the second tool's exit code.
TEST_F(ToolRunnerTest, OneRunAtATime) {
    ToolGate gate(folder_ + "bin/slow.gate");
    // The gate holds the script until the work given to DuringRun is done, so both further
    // attempts fall inside the first run. Exit code 3 marks the result as this tool's own.
    WriteScript("bin/slow", gate.Hold() + "; exit 3");
    WriteScript("bin/fast", "touch \"$0.ran\"");
    ToolCommand = QuotedShortPath(folder_, "bin/slow");
    ASSERT_TRUE(StartTool());
    EXPECT_TRUE(ToolBusy());
    bool secondStarted = true;
    int secondResult = 0;
    gate.DuringRun([&] {
        // Replaces the shared command in mid-run; the first run must still return its own 3.
        ToolCommand = QuotedShortPath(folder_, "bin/fast");
        secondStarted = StartTool();
        secondResult = RunTool();
    });
    EXPECT_EQ(WaitForTool(), 3);
    EXPECT_FALSE(secondStarted);
    EXPECT_EQ(secondResult, ToolStartFailed);
    EXPECT_FALSE(ToolBusy());
    // The refused runs must not have been queued for later either.
    EXPECT_FALSE(std::ifstream(folder_ + "bin/fast.ran").good());
    // Once the run is over the next one starts.
    EXPECT_EQ(Run(QuotedShortPath(folder_, "bin/fast")), 0);
    EXPECT_TRUE(std::ifstream(folder_ + "bin/fast.ran").good());
}

}  // namespace
