// The writer simulator on a Unix socket: one host at a time, as a HID device is held by one
// program; the device and its state outlive every host connection.
#pragma once

#include <atomic>
#include <string>

#include "writer/device/fd_wait.h"
#include "writersim/device/writer_device.h"

namespace qelo::writersim {

class SimServer {
  public:
    explicit SimServer(WriterDevice& device) : device_(device) {}

    // Binds the socket (replacing a stale one). False with a message on failure.
    bool Listen(const std::string& path, std::string& error);
    // Serves hosts until stop is set; checks it at least every 100 ms.
    void Run(const std::atomic<bool>& stop);
    ~SimServer();

  private:
    WriterDevice& device_;
    writer::UniqueFd listenFd_;
    std::string path_;
};

}  // namespace qelo::writersim
