#include "writer/device/fd_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace qelo::writer {
namespace {

// A reply that the device sent just before it went away is still delivered.
TEST(FdWaitTest, QueuedDataComeBeforeTheHangup) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    platform::UniqueFd host(fds[0]);
    platform::UniqueFd device(fds[1]);
    EXPECT_EQ(WaitReadable(host.get(), 0), FdWait::Timeout);
    const char reply[] = "reply";
    ASSERT_EQ(send(device.get(), reply, sizeof reply, 0), static_cast<ssize_t>(sizeof reply));
    device.reset();
    EXPECT_EQ(WaitReadable(host.get(), 100), FdWait::Ready);
    char got[sizeof reply] = {};
    EXPECT_EQ(recv(host.get(), got, sizeof got, 0), static_cast<ssize_t>(sizeof reply));
    EXPECT_STREQ(got, reply);
    // A socket shows its end as readable: the read that follows gives 0 bytes.
    EXPECT_NE(WaitReadable(host.get(), 100), FdWait::Timeout);
    EXPECT_EQ(recv(host.get(), got, sizeof got, 0), 0);
}

// POLLERR alone, as on a node whose device has gone or a peer that vanished, is a hang-up too:
// a pipe's write end shows it once nobody can read.
TEST(FdWaitTest, ErrorConditionIsAHangup) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    platform::UniqueFd reader(fds[0]);
    platform::UniqueFd writer(fds[1]);
    reader.reset();
    EXPECT_EQ(WaitReadable(writer.get(), 100), FdWait::Hangup);
}

}  // namespace
}  // namespace qelo::writer
