/*
 * Checks how a command line becomes an argument list and then a running child process. The
 * splitting tests compare strings alone; the others write small shell scripts into a temporary
 * folder, run them through RunCommandLine and judge by the returned code. Where the code can't
 * show enough, the script writes what it received to a file in that folder, which the test reads
 * back once the call has returned.
 */
#include "platform/process_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include "platform/testsupport/inheritance_probe.h"
#include "platform/testsupport/temp_dir.h"

namespace qelo::platform {
namespace {

TEST(SplitCommandLine, WindowsRules) {
    struct Case {
        const char* line;
        // Backslashes count as escapes only before a quote: a\\"b c" halves the pair to one
        // backslash and lets the quote open a quoted part, giving a\b c, while a\"b keeps a
        // literal quote. The first word is different: in "C:\dir\" the last backslash stays and
        // the quote closes the name.
        std::vector<std::string> args;
    } cases[] = {
        {"\"/a b/bin/tool\" \"/a b/x.dat\" Program Qelo10",
         {"/a b/bin/tool", "/a b/x.dat", "Program", "Qelo10"}},
        {"\"/opt/q/bin/QelUpdate1.2\"  version nonwait",
         {"/opt/q/bin/QelUpdate1.2", "version", "nonwait"}},
        {"tool a\\\\\"b c\" d", {"tool", "a\\b c", "d"}},
        {"tool a\\\"b", {"tool", "a\"b"}},
        {"tool a\\b \"\"", {"tool", "a\\b", ""}},
        {"tool \"say \"\"hi\"\"\"", {"tool", "say \"hi\""}},
        {"  \t ", {}},
        {"\"C:\\dir\\\" tail", {"C:\\dir\\", "tail"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

class RunCommandLineTest : public ::testing::Test {
  protected:
    // The kernel starts the file by its #! line, so it needs the execute bits; a second call with
    // the same name overwrites the earlier script.
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = dir_ + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    // A name with a space, as the installation's folder may have.
    support::TempDir temp_{"runner test "};
    // Must stay declared after temp_, since members are initialised in declaration order and this
    // one reads temp_'s path.
    std::string dir_ = temp_.path() + "/";
};

TEST_F(RunCommandLineTest, ExitCodesComeBackSigned) {
    struct Case {
        const char* body;
        // Codes come back as a signed byte, 250 as 250 - 256 = -6, while 127 stays positive. A
        // tool ended by a signal has no code of its own.
        int expected;
    } cases[] = {
        {"exit 0", 0},    {"exit 5", 5},     {"exit 250", -6},
        {"exit 252", -4}, {"exit 127", 127}, {"kill -9 $$", kProcessNoExitCode},
    };
    for (const auto& c : cases) {
        const std::string tool = Script("tool", c.body);
        EXPECT_EQ(RunCommandLine("\"" + tool + "\" ", false), c.expected) << c.body;
    }
}

TEST_F(RunCommandLineTest, ArgumentsReachTheToolUnchangedAndNoShellRuns) {
    const std::string out = dir_ + "args.txt";
    // The brackets show where each argument starts and ends, so a split at the space in "x y.dat"
    // would be seen.
    const std::string tool =
        Script("echo args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" + out + "\"");
    EXPECT_EQ(RunCommandLine("\"" + tool + "\" \"" + dir_ + "x y.dat\" $(id) ;ls Program", false),
              0);
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, "[" + dir_ + "x y.dat][$(id)][;ls][Program]");
}

TEST_F(RunCommandLineTest, ToolsThatCannotStart) {
    EXPECT_EQ(RunCommandLine("\"" + dir_ + "missing\" version", false), kProcessNotStarted);
    // The folder itself exists but cannot be executed.
    EXPECT_EQ(RunCommandLine("\"" + dir_ + "\" ", false), kProcessNotStarted);
    EXPECT_EQ(RunCommandLine("", false), kProcessNotStarted);
    const std::string plain = dir_ + "plain";
    std::ofstream(plain) << "not a program";
    EXPECT_EQ(RunCommandLine("\"" + plain + "\"", false), kProcessNotStarted);
}

TEST_F(RunCommandLineTest, HiddenConsoleGivesAnEmptyInput) {
    const std::string out = dir_ + "in.txt";
    const std::string tool = Script("reader", "cat > \"" + out + "\"; echo noise; echo err >&2");
    // cat returns only at the end of its input, so an input left open would keep this call from
    // returning.
    EXPECT_EQ(RunCommandLine("\"" + tool + "\"", false), 0);
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, "");
}

// A tool gets nothing of the workbench but its arguments, environment and console: whatever the
// caller has open, blocked or ignored, the tool starts with only descriptors 0 to 2 and every
// signal at its default, with its console hidden or not.
TEST_F(RunCommandLineTest, ToolsInheritNoDescriptorAndNoSignalSetting) {
    const std::string report = dir_ + "inherited.txt";
    const std::string tool = dir_ + "inspect";
    std::ofstream(tool) << support::InheritanceReportScript(report);
    chmod(tool.c_str(), 0755);
    // Lives until the test ends, so it is in place for both runs.
    const support::ParentClutter clutter(dir_ + "held");
    ASSERT_TRUE(clutter.ok());
    for (const bool inheritConsole : {false, true}) {
        EXPECT_EQ(RunCommandLine("\"" + tool + "\"", inheritConsole), 0);
        std::ifstream in(report);
        const std::string got((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(got, support::kNothingInherited) << "console inherited: " << inheritConsole;
    }
}

}  // namespace
}  // namespace qelo::platform
