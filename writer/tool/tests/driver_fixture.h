// The writer tools' driver run as a library against the in-process simulator (virtual time),
// with a gate between them that can refuse opens, fail chosen writes or silence the device.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "imagetools/builder/image_builder.h"
#include "imagetools/testsupport/image_fixture.h"
#include "platform/testsupport/run_program.h"
#include "writer/testsupport/sim_fixture.h"
#include "writer/tool/writer_driver.h"

namespace qelo::writer::testing {

struct Gate {
    // Refuses the open with this index (0 = the first HidOpen's device) and every later one.
    int refuseOpensFrom = -1;
    // Refuses the open with this index only.
    int refuseOpen = -1;
    // A write of a payload for which this is true fails.
    std::function<bool(const Payload&)> failWrite;
    // The device takes no report and so answers none, as a writer that is found but never
    // answers.
    bool silent = false;
    // The writer is unplugged when a report for which this is true is sent: that report and
    // every later one are lost, reads find the device gone and no open finds it again.
    std::function<bool(const Payload&)> unplugAt;
    bool unplugged = false;
};

class GatePort : public support::ForwardingPort {
  public:
    GatePort(std::unique_ptr<HidPort> inner, Gate& gate)
        : support::ForwardingPort(std::move(inner)), gate_(gate) {}
    bool Write(const uint8_t* report, size_t length) override {
        Payload p{};
        std::copy(report + 1, report + length, p.begin());
        if (gate_.unplugAt && gate_.unplugAt(p)) gate_.unplugged = true;
        if (gate_.unplugged) return false;
        if (gate_.failWrite && gate_.failWrite(p)) return false;
        return gate_.silent || support::ForwardingPort::Write(report, length);
    }
    ReadResult Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        if (gate_.unplugged) return {ReadStatus::Disconnected, 0};
        return support::ForwardingPort::Read(buffer, length, timeoutMs);
    }
    bool Vanished() const override {
        return gate_.unplugged || support::ForwardingPort::Vanished();
    }

  private:
    Gate& gate_;
};

class GateBackend : public HidBackend {
  public:
    GateBackend(HidBackend& inner, Gate& gate) : inner_(inner), gate_(gate) {}
    bool ListDevices(std::vector<std::string>& paths) override { return inner_.ListDevices(paths); }
    std::unique_ptr<HidPort> Open(const std::string& path, std::string& problem) override {
        const int index = opens_++;
        if (gate_.unplugged) return nullptr;
        if (gate_.refuseOpensFrom >= 0 && index >= gate_.refuseOpensFrom) return nullptr;
        if (index == gate_.refuseOpen) return nullptr;
        auto port = inner_.Open(path, problem);
        if (!port) return nullptr;
        return std::make_unique<GatePort>(std::move(port), gate_);
    }
    void SleepMs(int ms) override { inner_.SleepMs(ms); }
    int64_t NowMs() override { return inner_.NowMs(); }

  private:
    HidBackend& inner_;
    Gate& gate_;
    int opens_ = 0;
};

struct DriverRun {
    int code = 0;
    std::string out;
    std::string err;
    int64_t elapsedMs = 0;  // virtual time of the run
    support::LinkRecord record;
    float passRatio = 0;
    int errorCount = 0;
};

// The output of a run with its moving parts made still: the progress lines that a stream
// overwrites are dropped, the spinners, the run time and the date replaced.
inline std::string Steady(const std::string& out) {
    static const std::regex progress(
        "\r\\[..\\] Address Counter = [0-9A-F]{6} -> [0-9A-F]{6}\\(hex\\) < In Progress >\\.");
    static const std::regex spinner("\r\\[..\\] Address Counter");
    static const std::regex seconds("about [0-9]+\\.[0-9]{6} seconds");
    static const std::regex date(
        " at [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}\n");
    std::string s = std::regex_replace(out, progress, "");
    s = std::regex_replace(s, spinner, "\r[..] Address Counter");
    s = std::regex_replace(s, seconds, "about <t> seconds");
    return std::regex_replace(s, date, " at <date>\n");
}

class DriverTest : public ::testing::Test {
  public:
    // The device, made from options at its first use and kept across runs, as one writer with
    // one chip in its socket serves one tool run after another.
    writersim::WriterDevice& Device() {
        if (!device) device = std::make_unique<writersim::WriterDevice>(options);
        return *device;
    }

    DriverRun Run(const WriterSeries& series, std::vector<std::string> args) {
        args.insert(args.begin(), series.toolName);
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        // One link per device: its clock runs on from run to run, as the device's own does.
        if (!link || linkedDevice != &Device()) {
            link = std::make_unique<writersim::InProcessLink>(Device());
            linkedDevice = &Device();
        }
        const int64_t start = link->NowMs();
        support::RecordingBackend recording(*link);
        recording.record.alterReply = alterReply;
        GateBackend gated(recording, gate);
        support::OutputCapture out, err;
        DriverRun run;
        {
            WriterDriver driver(series, gated, out.file(), err.file());
            run.code = driver.Run(static_cast<int>(argv.size()), argv.data());
            run.passRatio = driver.PassRatio();
            run.errorCount = driver.ErrorCount();
        }
        run.out = out.Text();
        run.err = err.Text();
        run.elapsedMs = link->NowMs() - start;
        run.record = recording.record;
        return run;
    }

    // An image of rom in the test's folder.
    std::string Image(const std::vector<uint8_t>& rom, const std::string& name = "image.dat",
                      int32_t encStart = 0x40, int32_t encEnd = 0x400) {
        support::ImageLayout layout;
        layout.headerText = "Qelo3k10 test image";
        layout.rom = rom;
        layout.encStart = std::min<int32_t>(encStart, static_cast<int32_t>(rom.size()) / 8 * 8);
        layout.encEnd = std::min<int32_t>(encEnd, static_cast<int32_t>(rom.size()) / 8 * 8);
        const std::string path = dir / name;
        EXPECT_TRUE(support::WriteFileBytes(path, support::BuildImage(layout)));
        return path;
    }

    // ROM content of a 3K image asking for freqTenths (0: no frequency record).
    static std::vector<uint8_t> Rom3K(size_t size, int freqTenths = 100, uint8_t resCode = 0xFF) {
        return support::PatternRom(size, support::MakeSysInfo(44, freqTenths, resCode));
    }
    static std::vector<uint8_t> RomClassic(size_t size) {
        return support::PatternRom(size, support::MakeSysInfo(16));
    }

    writersim::SimOptions options;
    std::unique_ptr<writersim::WriterDevice> device;
    std::unique_ptr<writersim::InProcessLink> link;
    const writersim::WriterDevice* linkedDevice = nullptr;
    std::function<void(uint8_t* report)> alterReply;
    Gate gate;
    support::TempDir dir;
};

}  // namespace qelo::writer::testing
