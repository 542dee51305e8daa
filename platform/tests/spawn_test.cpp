#include "platform/spawn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/testsupport/run_program.h"
#include "platform/unique_fd.h"

namespace qelo::platform {
namespace {

// The child's output and errors go into the descriptor given, in the order written, its input is
// empty with the console hidden, and it holds no other end of the pipe: the read ends with it.
TEST(SpawnProgram, OutputAndErrorsGoWhereTheyAreSent) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    SpawnOptions options;
    options.hideConsole = true;
    options.outputTo = writeEnd.get();
    pid_t pid = -1;
    ASSERT_EQ(SpawnProgram({"/bin/sh", "-c", "echo out; echo err >&2; read line || echo no input"},
                           options, pid),
              0);
    writeEnd.reset();
    std::string text;
    char chunk[256];
    ssize_t n;
    while ((n = read(readEnd.get(), chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(chunk, static_cast<size_t>(n));
    EXPECT_EQ(text, "out\nerr\nno input\n");
    EXPECT_EQ(WaitForExitStatus(pid), 0);
}

// Input, output and errors each from or to a descriptor of its own, in the folder given: what the
// tests' program runner and a terminal's user need.
TEST(SpawnProgram, StreamsApartAndAFolderOfItsOwn) {
    const support::TempDir dir;
    const std::string folder = dir / "work";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(support::WriteText(dir / "in", "typed\n"));
    const UniqueFd in(open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC));
    const UniqueFd out(open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const UniqueFd err(open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(in && out && err);
    SpawnOptions options;
    options.hideConsole = true;
    options.inputFrom = in.get();
    options.outputTo = out.get();
    options.errorsTo = err.get();
    options.folder = folder;
    pid_t pid = -1;
    ASSERT_EQ(SpawnProgram({"/bin/sh", "-c", "pwd; read line; echo \"$line\"; echo err >&2"},
                           options, pid),
              0);
    EXPECT_EQ(WaitForExitStatus(pid), 0);
    EXPECT_EQ(support::ReadText(dir / "out"),
              std::filesystem::canonical(folder).string() + "\ntyped\n");
    EXPECT_EQ(support::ReadText(dir / "err"), "err\n");
}

// A folder the child cannot enter is a start that fails, not a child in the parent's folder.
TEST(SpawnProgram, MissingFolderFailsTheStart) {
    const support::TempDir dir;
    SpawnOptions options;
    options.hideConsole = true;
    options.folder = dir / "missing";
    pid_t pid = -1;
    EXPECT_EQ(SpawnProgram({"/bin/true"}, options, pid), ENOENT);
}

}  // namespace
}  // namespace qelo::platform
