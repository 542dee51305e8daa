// qelwritersim: the USB writer simulator as a program, serving host tools on a Unix socket.
#include <csignal>
#include <cstdio>
#include <utility>

#include "writersim/device/sim_options.h"
#include "writersim/device/writer_device.h"
#include "writersim/server/sim_server.h"

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int) {
    stopRequested.store(true);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qelo::writersim;
    SimOptions options;
    bool help = false;
    std::string error;
    if (!ParseSimOptions(argc, argv, options, help, error)) {
        std::fprintf(stderr, "qelwritersim: %s\n\n%s", error.c_str(), SimUsage());
        return 2;
    }
    if (help) {
        std::fputs(SimUsage(), stdout);
        return 0;
    }
    WriterDevice device(options);
    if (!device.LoadChip(error) || !device.CanSaveChip(error)) {
        std::fprintf(stderr, "qelwritersim: %s\n", error.c_str());
        return 1;
    }
    // Taken over before the socket is there: a stop that comes as soon as a host can see it ends
    // the simulator as any stop does, with the chip saved and the socket removed. A stop during
    // the start ends it once the socket is in place, or while it waits for its turn to place it.
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    SimServer server(device);
    PlacementWait wait;
    bool toldWait = false;
    // Said once: the lock may be found held again after its holder let go.
    if (options.verbose)
        wait.waiting = [&options, &toldWait] {
            if (!std::exchange(toldWait, true))
                std::fprintf(stderr,
                             "qelwritersim: %s: waits while another simulator puts its socket into "
                             "the same folder\n",
                             options.socketPath.c_str());
        };
    wait.stop = &stopRequested;
    // A stop that comes while the start waits for its turn ends it there; the chip is saved as
    // at every stop.
    const bool listening = server.Listen(options.socketPath, error, wait);
    if (!listening && !error.empty()) {
        std::fprintf(stderr, "qelwritersim: %s\n", error.c_str());
        return 1;
    }
    std::string warning;
    if (listening) {
        std::printf("qelwritersim: listening on %s\n", options.socketPath.c_str());
        std::fflush(stdout);
        server.Run(stopRequested);
    }
    if (!device.SaveChip(error, &warning)) {
        std::fprintf(stderr, "qelwritersim: %s\n", error.c_str());
        std::string kept;
        if (device.KeepChip(kept, error))
            std::fprintf(stderr, "qelwritersim: the chip content is kept in %s\n", kept.c_str());
        else
            std::fprintf(stderr, "qelwritersim: the chip content cannot be kept either: %s\n",
                         error.c_str());
        return 1;
    }
    if (!warning.empty()) std::fprintf(stderr, "qelwritersim: %s\n", warning.c_str());
    return 0;
}
