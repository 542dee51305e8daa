// A writer simulator in the test process, on the link's virtual clock, under the host's
// transport, commands and streams, with a recorder between it and the transport that keeps every
// payload sent, every read's time-out and every pause, and may alter replies.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "writer/commands/writer_commands.h"
#include "writer/streams/block_stream.h"
#include "writer/transport/hid_transport.h"
#include "writersim/device/writer_device.h"
#include "writersim/link/inprocess_link.h"

namespace qelo::support {

struct LinkRecord {
    // One report sent, with the wait of the read that followed it and the pause after that.
    struct Step {
        writer::Payload request;
        int waitMs = -1;  // -1: no read before the next report
        int pauseMs = 0;
    };
    std::vector<writer::Payload> writes;
    std::vector<int> readTimeouts;
    std::vector<Step> steps;
    std::string events;  // 'W' per report written, 'R' per read, in order
    // When set, sees every reply that is read (the whole report) and may change it.
    std::function<void(uint8_t* report)> alterReply;
    // The ops sent from index from on.
    std::vector<uint8_t> Ops(size_t from = 0) const {
        std::vector<uint8_t> ops;
        for (size_t i = from; i < writes.size(); ++i) ops.push_back(writes[i][writer::PayloadOp]);
        return ops;
    }
};

// A port that passes everything to the port it wraps; test ports override what they watch.
class ForwardingPort : public writer::HidPort {
  public:
    explicit ForwardingPort(std::unique_ptr<writer::HidPort> inner) : inner_(std::move(inner)) {}
    bool GetAttributes(uint16_t& v, uint16_t& p) override { return inner_->GetAttributes(v, p); }
    bool SetNumInputBuffers(unsigned c) override { return inner_->SetNumInputBuffers(c); }
    bool GetNumInputBuffers(unsigned& c) override { return inner_->GetNumInputBuffers(c); }
    bool Write(const uint8_t* report, size_t length) override {
        return inner_->Write(report, length);
    }
    writer::ReadResult Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        return inner_->Read(buffer, length, timeoutMs);
    }
    bool Vanished() const override { return inner_->Vanished(); }
    std::string Manufacturer() override { return inner_->Manufacturer(); }
    std::string Product() override { return inner_->Product(); }

  private:
    std::unique_ptr<writer::HidPort> inner_;
};

class RecordingPort : public ForwardingPort {
  public:
    RecordingPort(std::unique_ptr<writer::HidPort> inner, LinkRecord& record)
        : ForwardingPort(std::move(inner)), record_(record) {}
    bool Write(const uint8_t* report, size_t length) override {
        writer::Payload p{};
        std::copy(report + 1, report + length, p.begin());
        record_.writes.push_back(p);
        record_.steps.push_back({p});
        record_.events += 'W';
        return ForwardingPort::Write(report, length);
    }
    writer::ReadResult Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        record_.readTimeouts.push_back(timeoutMs);
        record_.events += 'R';
        if (!record_.steps.empty() && record_.steps.back().waitMs < 0)
            record_.steps.back().waitMs = timeoutMs;
        const writer::ReadResult r = ForwardingPort::Read(buffer, length, timeoutMs);
        if (r.status == writer::ReadStatus::Data && record_.alterReply) record_.alterReply(buffer);
        return r;
    }

  private:
    LinkRecord& record_;
};

class RecordingBackend : public writer::HidBackend {
  public:
    explicit RecordingBackend(writer::HidBackend& inner) : inner_(inner) {}
    bool ListDevices(std::vector<std::string>& paths) override { return inner_.ListDevices(paths); }
    std::unique_ptr<writer::HidPort> Open(const std::string& path, std::string& problem) override {
        auto port = inner_.Open(path, problem);
        if (!port) return nullptr;
        return std::make_unique<RecordingPort>(std::move(port), record);
    }
    void SleepMs(int ms) override {
        if (!record.steps.empty()) record.steps.back().pauseMs += ms;
        inner_.SleepMs(ms);
    }
    int64_t NowMs() override { return inner_.NowMs(); }
    LinkRecord record;

  private:
    writer::HidBackend& inner_;
};

// Captured standard output of the commands and streams.
class OutputCapture {
  public:
    OutputCapture() : file_(open_memstream(&data_, &size_)) {}
    ~OutputCapture() {
        std::fclose(file_);
        std::free(data_);
    }
    std::FILE* file() { return file_; }
    std::string Text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

  private:
    char* data_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

// The device built from options and its in-process link under the host's layers, as a writer
// tool stacks them; the commands and streams print to output.
struct InProcessSim {
    explicit InProcessSim(const writersim::SimOptions& options, std::FILE* output = stdout)
        : device(options),
          link(device),
          backend(link),
          transport(backend),
          commands(transport, output),
          streams(transport, commands, output) {}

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

    writersim::WriterDevice device;
    writersim::InProcessLink link;
    RecordingBackend backend;
    writer::HidTransport transport;
    writer::WriterCommands commands;
    writer::BlockStreams streams;
};

// A test over one in-process simulator at a time, made from options by Start, its output
// captured.
class SimWriterTest : public ::testing::Test {
  protected:
    // Builds the simulator from options and opens it as the writer tools do.
    bool Start(bool syncMode = false, int askedStages = 0) {
        TearDown();
        sim = std::make_unique<InProcessSim>(options, output.file());
        device = &sim->device;
        link = &sim->link;
        backend = &sim->backend;
        transport = &sim->transport;
        commands = &sim->commands;
        streams = &sim->streams;
        return transport->HidOpen(writer::WriterVendorId, writer::WriterProductId, 64, askedStages,
                                  syncMode);
    }
    // Selects the inserted chip with the address counter at 0, as the driver does.
    void SelectInserted() {
        ASSERT_NE(device->InsertedChip(), nullptr);
        transport->FlushInput();
        ASSERT_TRUE(commands->SelectChip(device->InsertedChip()->chipId, 0, false));
    }
    LinkRecord& Record() { return backend->record; }

    writersim::SimOptions options;
    OutputCapture output;
    std::unique_ptr<InProcessSim> sim;
    // The parts of sim, once started.
    writersim::WriterDevice* device = nullptr;
    writersim::InProcessLink* link = nullptr;
    RecordingBackend* backend = nullptr;
    writer::HidTransport* transport = nullptr;
    writer::WriterCommands* commands = nullptr;
    writer::BlockStreams* streams = nullptr;

    void TearDown() override { sim.reset(); }
};

}  // namespace qelo::support
