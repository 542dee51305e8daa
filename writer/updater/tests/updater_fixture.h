// The updater run in-process against the writer simulator on its virtual clock: scripted keys,
// captured console, every report recorded, and a device layer that can hide the writer at chosen
// openings or keep it silent.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "writer/testsupport/sim_fixture.h"
#include "writer/updater/updater.h"
#include "writersim/device/writer_device.h"
#include "writersim/link/inprocess_link.h"

namespace qelo::updater::testing {

// A port that never answers: every read waits its whole time on the link's clock.
class SilentPort : public support::ForwardingPort {
  public:
    SilentPort(std::unique_ptr<writer::HidPort> inner, writer::HidBackend& clock)
        : support::ForwardingPort(std::move(inner)), clock_(clock) {}
    bool Write(const uint8_t*, size_t) override { return true; }
    writer::ReadResult Read(uint8_t*, size_t, int timeoutMs) override {
        clock_.SleepMs(timeoutMs);
        return {};
    }

  private:
    writer::HidBackend& clock_;
};

// Between the recorder and the simulator: the writer can be missing from the device list at
// chosen searches (1-based, one per HidOpen that reaches the list), or silent.
class FaultyBackend : public writer::HidBackend {
  public:
    explicit FaultyBackend(writer::HidBackend& inner) : inner_(inner) {}
    bool ListDevices(std::vector<std::string>& paths) override {
        ++searches;
        if (hiddenSearches.count(searches) || (awayFrom > 0 && searches >= awayFrom)) {
            paths.clear();
            return true;
        }
        return inner_.ListDevices(paths);
    }
    std::unique_ptr<writer::HidPort> Open(const std::string& path, std::string& problem) override {
        auto port = inner_.Open(path, problem);
        if (port && silent) return std::make_unique<SilentPort>(std::move(port), inner_);
        return port;
    }
    void SleepMs(int ms) override { inner_.SleepMs(ms); }
    int64_t NowMs() override { return inner_.NowMs(); }

    int searches = 0;
    std::set<int> hiddenSearches;
    int awayFrom = 0;  // from this search on the writer stays away
    bool silent = false;

  private:
    writer::HidBackend& inner_;
};

struct RunResult {
    int code = 0;
    std::string out;  // after the banner
    std::string err;
};

inline constexpr char Banner[] =
    "\n***************************************************************\n"
    "* Update program for KOVRA's USB Writer V1.08      2009.10.14 *\n"
    "***************************************************************\n\n";

class UpdaterTest : public ::testing::Test {
  protected:
    // Makes the simulator from options; it keeps its state across runs until the next Start.
    void Start() {
        backend.reset();
        faulty.reset();
        link.reset();
        device = std::make_unique<writersim::WriterDevice>(options);
        link = std::make_unique<writersim::InProcessLink>(*device);
        faulty = std::make_unique<FaultyBackend>(*link);
        backend = std::make_unique<support::RecordingBackend>(*faulty);
    }

    // One run of the program with the given words; keys answer the key reads in turn, and a
    // read with no key left finds no terminal.
    RunResult Run(std::vector<std::string> words, std::deque<int> keys = {}, int platformId = 2) {
        if (!device) Start();
        keysRead = 0;
        words.insert(words.begin(), "QelUpdate108");
        std::vector<const char*> argv;
        for (const auto& w : words) argv.push_back(w.c_str());
        support::OutputCapture out, err;
        UpdaterHost host{*backend,
                         [this, &keys]() -> std::optional<int> {
                             ++keysRead;
                             if (keys.empty()) return std::nullopt;
                             const int k = keys.front();
                             keys.pop_front();
                             return k;
                         },
                         out.file(), err.file(), platformId};
        const int64_t start = link->NowMs();
        RunResult r;
        r.code = UpdaterMain(static_cast<int>(argv.size()), argv.data(), host);
        elapsedMs = link->NowMs() - start;
        r.out = out.Text();
        r.err = err.Text();
        if (r.out.rfind(Banner, 0) == 0)
            r.out.erase(0, sizeof Banner - 1);
        else
            ADD_FAILURE() << "no banner: " << r.out;
        return r;
    }
    support::LinkRecord& Record() { return backend->record; }
    int Count(uint8_t op) const {
        int n = 0;
        for (const auto& w : backend->record.writes) n += w[writer::PayloadOp] == op;
        return n;
    }

    writersim::SimOptions options;
    std::unique_ptr<writersim::WriterDevice> device;
    std::unique_ptr<writersim::InProcessLink> link;
    std::unique_ptr<FaultyBackend> faulty;
    std::unique_ptr<support::RecordingBackend> backend;
    int keysRead = 0;
    int64_t elapsedMs = 0;
};

// What the console shows after the banner, text by text.
inline const std::string Checking = "[  ] Version Checking....\n";
inline std::string OnBoard(const char* version) {
    return std::string("[  ] On-Board Version is ") + version + ",Update Version is V01.08 .\n";
}
inline const std::string Question = "     Are you went to continue ? (yY/others)";
inline const std::string KeyPrompt = "\n[  ] Press any key to end the operation. ";
inline const std::string Updating = "\n     Updating[" + std::string(48, ' ') + "]\r" +
                                    "     Updating[" + std::string(48, '.') + "]\n";

}  // namespace qelo::updater::testing
