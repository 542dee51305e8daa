/*
 * Serves the simulated device to one host at a time from a single poll loop. Each turn of Run
 * sends the replies that are due, works out how long it may sleep, then takes at most one
 * connection and one packet. Reports go to the device, whose replies queue up until the pacer's
 * time for them; notes only correct the count of the host's input ring. A restart or disconnect
 * closes the connection and discards its queue, while the pacer and the end of the absence carry
 * over to the next host. Listen comes first, as Run accepts on the socket it stores.
 */
#include "writersim/server/sim_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "platform/unique_fd.h"
#include "writer/protocol/sim_link.h"
#include "writersim/link/link_pacer.h"
#include "writersim/server/socket_placement.h"

namespace qelo::writersim {
namespace {

constexpr int64_t StopCheckMs = 100;
constexpr int64_t UsPerMs = 1000;

// The link runs on microseconds, so that its one-millisecond frames keep their pace.
int64_t NowUs() {
    using namespace std::chrono;
    // A steady clock, so that setting the system's time shifts no frame and no absence.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

static_assert(sizeof SimManufacturer <= sizeof writer::SimHello::manufacturer &&
                  sizeof SimProduct <= sizeof writer::SimHello::product,
              "the names fit the hello with their terminating zero");

void SendHello(int fd, const WriterDevice& device, bool present, bool busy) {
    writer::SimHello hello{};
    std::memcpy(hello.magic, writer::SimHelloMagic, sizeof hello.magic);
    hello.version = writer::SimLinkVersion;
    hello.present = present ? 1 : 0;
    hello.busy = busy ? 1 : 0;
    hello.maxInputBuffers = static_cast<uint8_t>(device.MaxInputBuffers());
    hello.vendorId = WriterVendorId;
    hello.productId = WriterProductId;
    // The last byte stays zero from the initialisation above, so the name is terminated even where
    // strncpy adds no zero.
    std::strncpy(hello.manufacturer, SimManufacturer, sizeof hello.manufacturer - 1);
    std::strncpy(hello.product, SimProduct, sizeof hello.product - 1);
    // The result is not looked at: a host that has already gone shows up in the next poll of its
    // connection. MSG_NOSIGNAL keeps SIGPIPE from ending the simulator.
    send(fd, &hello, sizeof hello, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Asks poll, without waiting, instead of reading, so that unread reports stay in the connection
// for TakeLeftoverReports.
bool PeerClosed(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR));
}

struct Outgoing {
    int64_t at;
    Report report;
    bool closeAfter;  // the device restarts once this reply is out
    int absentMs;     // and is off the bus this long
};

}  // namespace

// Size alone decides, which works because the socket keeps packet boundaries and callers pass the
// full length (MSG_TRUNC): a packet of 66 bytes is Other, not a report cut to 65.
HostPacket ClassifyHostPacket(ssize_t size) {
    if (size == ReportSize) return HostPacket::OutputReport;
    if (size == static_cast<ssize_t>(sizeof(writer::SimNote))) return HostPacket::Note;
    return HostPacket::Other;
}

int TakeLeftoverReports(int fd, WriterDevice& device, int64_t nowMs) {
    int absentMs = 0;
    Report report{};
    ssize_t got;
    while ((got = recv(fd, report.data(), report.size(), MSG_DONTWAIT | MSG_TRUNC)) > 0) {
        if (ClassifyHostPacket(got) != HostPacket::OutputReport) continue;
        const DeviceAnswer answer = device.HandleReport(report.data(), report.size(), nowMs);
        // Replies are let go, as nobody is left to read them. Restarts of 300 and then 500 ms give
        // 500, not their sum.
        if (answer.reenumerate) absentMs = answer.absentMs;
    }
    return absentMs;
}

bool SimServer::Listen(const std::string& path, std::string& error, const PlacementWait& wait) {
    PlacedSocket placed;
    if (!PlaceListeningSocket(path, placed, error, wait)) return false;
    listenFd_ = std::move(placed.fd);
    path_ = path;
    socket_ = placed.identity;
    return true;
}

SimServer::~SimServer() {
    if (listenFd_ && platform::SameFile(platform::IdentityOfPath(path_), socket_))
        unlink(path_.c_str());
}

void SimServer::Run(const std::atomic<bool>& stop) {
    platform::UniqueFd client;
    std::deque<Outgoing> outgoing;
    LinkPacer pacer(device_.Paced(), UsPerMs);
    int64_t absentUntil = 0;
    // The device restarts: it is off the bus for a while.
    const auto leaveBus = [&](int absentMs) { absentUntil = NowUs() + absentMs * UsPerMs; };
    // The host's input ring as the host's notes tell it: a reply that finds it full is dropped.
    unsigned ringSize = MaxInputReports;
    unsigned inRing = 0;
    bool reportWaits = false;  // the next message is a report that waits for its frame
    // Resets the ring count too: a count left from the last host would make the next one's replies
    // look as if they found a full ring.
    const auto drop = [&] {
        client.reset();
        outgoing.clear();
        ringSize = MaxInputReports;
        inRing = 0;
        reportWaits = false;
    };

    while (!stop.load()) {
        const int64_t now = NowUs();
        // Replies that are due go out in order.
        while (client && !outgoing.empty() && outgoing.front().at <= now) {
            const Outgoing out = outgoing.front();
            outgoing.pop_front();
            // With a ring of 2 and no note of a report taken, the third reply is dropped. A failed
            // send does not count, as nothing reached the ring.
            if (inRing < ringSize &&
                send(client.get(), out.report.data(), out.report.size(),
                     MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(out.report.size()))
                ++inRing;
            // The restart follows even when its reply was dropped. Dropping the client also ends
            // the loop over due replies.
            if (out.closeAfter) {
                drop();
                leaveBus(out.absentMs);
            }
        }

        int64_t timeout = StopCheckMs * UsPerMs;
        if (!outgoing.empty()) timeout = std::min(timeout, outgoing.front().at - now);
        const bool canTake = !device_.Paced() || now >= pacer.NextOutputSlot();
        if (!canTake) timeout = std::min(timeout, pacer.NextOutputSlot() - now);
        // Read before reportWaits is cleared, for OutputArrives below. With the slot at 5000 us
        // and the report taken at 6300, one that waited counts as arrived at 5000, another at
        // 6300.
        const bool waitedForFrame = canTake && reportWaits;
        if (canTake) reportWaits = false;
        // While a report waits for its frame, POLLIN is left out: the unread report would make
        // ppoll return at once, again and again, until the slot.
        pollfd fds[2] = {{listenFd_.get(), POLLIN, 0},
                         {client.get(), static_cast<short>(reportWaits ? 0 : POLLIN), 0}};
        // Microseconds become nanoseconds. The timeout is at most 100 ms, so the value stays below
        // the full second that tv_nsec must not reach.
        const timespec wait{0, static_cast<long>(std::max<int64_t>(0, timeout)) * 1000};
        const int n = ppoll(fds, client ? 2 : 1, &wait, nullptr);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;

        if (fds[0].revents & POLLIN) {
            platform::UniqueFd incoming(accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            // A host that closed the device may still have reports on their way; the device
            // takes them before it serves the next host.
            if (incoming && client && PeerClosed(client.get())) {
                const int absentMs = TakeLeftoverReports(client.get(), device_, NowUs() / UsPerMs);
                drop();
                if (absentMs > 0) leaveBus(absentMs);
            }
            if (incoming) {
                // Every accepted host gets a hello, also one that is refused; unless it is moved
                // into client, its connection closes at the end of this block.
                const bool present = !device_.Unplugged() && NowUs() >= absentUntil;
                if (!device_.Unplugged() && !present) device_.ComplainNotFound();
                const bool busy = static_cast<bool>(client);
                SendHello(incoming.get(), device_, present, busy);
                if (present && !busy) client = std::move(incoming);
            }
        }
        if (client && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            Report report{};
            // Only peeked at, so that a report whose frame has not come stays in the socket, ahead
            // of whatever the host sent after it.
            const ssize_t size = recv(client.get(), report.data(), report.size(),
                                      MSG_DONTWAIT | MSG_PEEK | MSG_TRUNC);
            if (size == 0 || (size < 0 && errno != EAGAIN && errno != EINTR)) {
                drop();
                continue;
            }
            // Nothing to read is no error: the events may belong to the client dropped above,
            // while client is already the next host.
            if (size < 0) continue;
            const HostPacket kind = ClassifyHostPacket(size);
            if (kind == HostPacket::Other) {
                // Takes the packet off the socket, or the next turn would peek at the same one
                // again; what exceeds the buffer is discarded with it.
                recv(client.get(), report.data(), report.size(), MSG_DONTWAIT);
                device_.Complain("a packet of %zd bytes from the host is no report; dropped", size);
                continue;
            }
            if (kind == HostPacket::Note) {
                writer::SimNote note{};
                recv(client.get(), &note, sizeof note, MSG_DONTWAIT);
                // Limited to what is counted, as the unsigned count would wrap: a note of 3 taken
                // with 1 in the ring leaves 0.
                if (note.kind == writer::SimNoteTaken)
                    inRing -= std::min<unsigned>(inRing, note.value);
                else if (note.kind == writer::SimNoteBuffers)
                    ringSize = note.value;
                continue;
            }
            // Notes pass at once; a report waits for its frame on a paced link.
            if (!canTake) {
                reportWaits = true;
                continue;
            }
            const ssize_t got = recv(client.get(), report.data(), report.size(), MSG_DONTWAIT);
            if (got <= 0) continue;
            const int64_t arrived = pacer.OutputArrives(NowUs(), waitedForFrame);
            const DeviceAnswer answer =
                device_.HandleReport(report.data(), static_cast<size_t>(got), arrived / UsPerMs);
            if (answer.disconnect) {
                drop();
                continue;
            }
            // A restart with a reply waits until that reply is due, through closeAfter; one
            // without a reply closes the connection at once.
            if (answer.hasReply)
                outgoing.push_back({pacer.ReplyArrives(arrived, answer.delayMs), answer.reply,
                                    answer.reenumerate, answer.absentMs});
            else if (answer.reenumerate) {
                drop();
                leaveBus(answer.absentMs);
            }
        }
    }
}

}  // namespace qelo::writersim
