// The writer simulator on a Unix socket: one host at a time, as a HID device is held by one
// program; the device and its state outlive every host connection.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"
#include "platform/unique_fd.h"
#include "writersim/device/writer_device.h"
#include "writersim/server/socket_placement.h"

namespace qelo::writersim {

// What a host sends over the socket: 65-byte output reports and 4-byte notes about its input
// ring. Anything else is no packet of the link.
enum class HostPacket { OutputReport, Note, Other };
HostPacket ClassifyHostPacket(ssize_t size);

// Hands the reports that a closed host left in its connection to the device, in order, as a
// HID device receives what was written before the host let go. The host's notes are no reports
// and are skipped. Returns how long the device is then off the bus (its last restart among
// them), or 0 when none restarted it.
int TakeLeftoverReports(int fd, WriterDevice& device, int64_t nowMs);

class SimServer {
  public:
    explicit SimServer(WriterDevice& device) : device_(device) {}

    // Listens on the socket at path (PlaceListeningSocket: a stale socket file is replaced; one
    // that a running simulator serves gives an error, "already in use"; false without an error
    // when wait.stop was set while it waited for its turn).
    bool Listen(const std::string& path, std::string& error, const PlacementWait& wait = {});
    // Serves hosts until stop is set; checks it at least every 100 ms.
    void Run(const std::atomic<bool>& stop);
    // Removes the socket file, but only when it is still the one this server made.
    ~SimServer();

  private:
    WriterDevice& device_;
    platform::UniqueFd listenFd_;
    std::string path_;
    platform::FileIdentity socket_;  // the socket file it made
};

}  // namespace qelo::writersim
