// The server's side of the socket: what a closed host left behind.
#include "writersim/server/sim_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "writer/protocol/proof_values.h"
#include "writer/protocol/sim_link.h"

namespace qelo::writersim {
namespace {

using namespace qelo::writer;

// A host that read replies (and so sent its "reply taken" notes) and wrote a version request
// just before it closed: the device takes the request and nothing else, so that the next host's
// first reply carries the version answer the request is owed.
TEST(SimServerTest, LeftoversOfAClosedHostAreItsReportsOnly) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    const SimNote taken{SimNoteTaken, 0, 1};
    Report request{};
    request[1 + PayloadOp] = OpGetVersion;
    std::copy(VersionRequestPayload.begin(), VersionRequestPayload.end(),
              request.begin() + 1 + PayloadData);
    ASSERT_EQ(send(fds[0], &taken, sizeof taken, 0), static_cast<ssize_t>(sizeof taken));
    ASSERT_EQ(send(fds[0], request.data(), request.size(), 0), ReportSize);
    ASSERT_EQ(send(fds[0], &taken, sizeof taken, 0), static_cast<ssize_t>(sizeof taken));
    const uint8_t odd[7] = {0, OpEnterBoot};  // no packet of the link: not taken as a restart
    ASSERT_EQ(send(fds[0], odd, sizeof odd, 0), static_cast<ssize_t>(sizeof odd));
    close(fds[0]);

    WriterDevice device{SimOptions{}};
    EXPECT_EQ(TakeLeftoverReports(fds[1], device, 0), 0);  // no restart among them
    close(fds[1]);
    EXPECT_EQ(device.ReportCount(), 1u);
    EXPECT_FALSE(device.InBootLoader());

    const DeviceAnswer next = device.HandleReport(request.data(), request.size(), 0);
    EXPECT_EQ(next.reply[1 + PayloadOp], OpGetVersion);
    EXPECT_EQ(next.reply[1 + 5], 1);  // major
}

}  // namespace
}  // namespace qelo::writersim
