// The simulator served on a socket from a thread of the benchmark's own process, for the updater
// program that it starts: the device stays in reach, so that the reports the program sent can be
// counted once it has ended, which a simulator program does not tell. It ends with its owner,
// however that ends.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "writersim/device/writer_device.h"
#include "writersim/server/sim_server.h"

namespace qelo::writersim {

class ServedSimulator {
  public:
    ServedSimulator(const SimOptions& options, const std::string& socketPath)
        : device_(options), server_(device_) {
        if (server_.Listen(socketPath, error_))
            thread_ = std::thread([this] { server_.Run(stop_); });
    }
    ~ServedSimulator() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ServedSimulator(const ServedSimulator&) = delete;
    ServedSimulator& operator=(const ServedSimulator&) = delete;

    bool Listening() const { return thread_.joinable(); }
    const std::string& Error() const { return error_; }
    // The device's state; read it only after the host programs have ended.
    WriterDevice& Device() { return device_; }

  private:
    WriterDevice device_;
    SimServer server_;
    std::string error_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace qelo::writersim
