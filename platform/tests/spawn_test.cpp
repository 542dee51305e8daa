#include "platform/spawn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

}  // namespace
}  // namespace qelo::platform
