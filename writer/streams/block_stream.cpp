#include "writer/streams/block_stream.h"

#include <algorithm>
#include <cstring>

namespace qelo::writer {
namespace {

constexpr int ProgressInterval = 1024;
constexpr int WriteEndWaitMs = 500;

// Payload offsets inside a whole report, which carries the report id first.
constexpr int ReportOp = 1 + PayloadOp;
constexpr int ReportCount = 1 + PayloadCount;

}  // namespace

BlockStreams::BlockStreams(HidTransport& transport, WriterCommands& commands, std::FILE* out)
    : transport_(transport), commands_(commands), out_(out) {}

bool BlockStreams::Send(const uint8_t* report) {
    return transport_.WriteReport(report + 1);
}

bool BlockStreams::ReadReply(uint8_t* reply) {
    return transport_.SyncMode() ? transport_.ReadReportBlocking(reply, ReportSize)
                                 : transport_.ReadReportRaw(reply, ReportSize);
}

bool BlockStreams::RunStream(uint8_t op, int first, int last, const BuildChunk& build,
                             const UseReply& use) {
    if (!transport_.IsReadHandleOpen() || !transport_.IsWriteHandleOpen()) return false;
    // An empty or reversed range has nothing to move; a stream would wait for a reply the
    // device never owes.
    const int length = last - first + 1;
    if (length <= 0) return false;

    Report report{};
    Report reply{};
    report[ReportOp] = op;
    int sent = 0;
    int inFlight = 0;
    const int stages = std::max(1, transport_.GetPipeStages());
    // Builds and sends the next report: its data count, 0 when the range or the source is used
    // up, -1 when the source failed or the report could not be written.
    const auto sendNext = [&]() {
        const int chunk = std::min(ChunkSize, length - sent);
        if (chunk == 0) return 0;
        const int held = build(report.data(), chunk);
        if (held <= 0) return held;
        report[ReportCount] = static_cast<uint8_t>(held);
        sent += held;
        return Send(report.data()) ? held : -1;
    };
    for (int i = 0; i < stages; ++i) {
        const int held = sendNext();
        if (held < 0) return false;
        if (held == 0) break;
        ++inFlight;
    }
    if (inFlight == 0) return false;
    if (!ReadReply(reply.data())) return false;

    for (;;) {
        const int held = sendNext();
        if (held < 0) return false;
        if (held == 0) break;
        if (!ReadReply(reply.data()) || !use(reply.data())) return false;
        if (sent % ProgressInterval < ChunkSize)
            commands_.ShowProgress(first + sent, last, ProgressRunning);
    }

    report[ReportOp] = OpStreamEnd;
    report[ReportCount] = 1;
    if (!Send(report.data())) return false;
    for (int i = 0; i < inFlight; ++i)
        if (!ReadReply(reply.data()) || !use(reply.data())) return false;

    if (op == OpWriteBlock) {
        Payload payload{};
        payload[PayloadOp] = OpWriteEnd;
        transport_.WriteReport(payload.data());
        transport_.ReadReport(payload.data(), WriteEndWaitMs);
        payload.fill(0);
        payload[PayloadOp] = OpStreamEnd;
        transport_.WriteReport(payload.data());
        lastControlReply_.fill(0);
        transport_.ReadReport(lastControlReply_.data(), WriteEndWaitMs);
    }
    return true;
}

}  // namespace qelo::writer
