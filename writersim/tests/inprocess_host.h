// A host of the simulator inside the test process: the device and its in-process link under the
// host's transport and commands, on the link's virtual clock.
#pragma once

#include "writer/commands/writer_commands.h"
#include "writer/streams/block_stream.h"
#include "writer/transport/hid_transport.h"
#include "writersim/device/writer_device.h"
#include "writersim/link/inprocess_link.h"

namespace qelo::writersim {

struct InProcessHost {
    explicit InProcessHost(const SimOptions& options, int probeTimeoutMs = writer::ProbeTimeoutMs)
        : device(options),
          link(device),
          transport(link, probeTimeoutMs),
          commands(transport),
          streams(transport, commands) {}

    // Opens the writer as the tools do.
    bool Open(bool syncMode = false) {
        if (!transport.HidOpen(writer::WriterVendorId, writer::WriterProductId, 64, 0, syncMode))
            return false;
        transport.FlushInput();
        return true;
    }
    // Sends op (a restart into or out of the boot loader) and takes its reply; the host then
    // closes the device and looks for it again after waitMs.
    bool Restart(uint8_t op, int waitMs) {
        writer::Payload p{};
        p[writer::PayloadOp] = op;
        transport.WriteReport(p.data());
        transport.ReadReport(p.data(), 1000);
        transport.HidClose();
        transport.Sleep(waitMs);
        return Open();
    }
    // What the device answers to payload. Each reply carries the answer to the report before it,
    // so that answer comes with the reply to an empty OpStreamEnd sent after it.
    writer::Payload AnswerTo(const writer::Payload& payload) {
        writer::Payload reply{};
        transport.WriteReport(payload.data());
        transport.ReadReport(reply.data(), 1000);
        const writer::Payload next{};
        transport.WriteReport(next.data());
        reply.fill(0);
        transport.ReadReport(reply.data(), 1000);
        return reply;
    }
    int Major() {
        int major = 0, minor = 0;
        return commands.GetFirmwareVersion(major, minor);
    }

    WriterDevice device;
    InProcessLink link;
    writer::HidTransport transport;
    writer::WriterCommands commands;
    writer::BlockStreams streams;
};

}  // namespace qelo::writersim
