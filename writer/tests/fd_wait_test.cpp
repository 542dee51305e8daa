#include "writer/device/fd_wait.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qelo::writer {
namespace {

// A reply that the device sent just before it went away is still delivered.
TEST(FdWaitTest, QueuedDataComeBeforeTheHangup) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    UniqueFd host(fds[0]);
    UniqueFd device(fds[1]);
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

}  // namespace
}  // namespace qelo::writer
