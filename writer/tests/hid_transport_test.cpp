/*
 * Checks how the transport finds, opens and negotiates with a writer, at three levels. FakeBackend
 * and FakePort hold a table of devices, for the search and the buffer counts alone. SimWriterTest
 * runs a simulated writer that records writes and read waits and can be given faults, for
 * negotiation, flushing, time-outs and disconnects. The last tests use the hidraw back end on a
 * made-up sysfs and device directory. Faults placed in options must be there before Start, since
 * the open itself already negotiates.
 */
#include "writer/transport/hid_transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/testsupport/run_program.h"
#include "platform/unique_fd.h"
#include "writer/testsupport/sim_fixture.h"

namespace qelo::writer::testing {
namespace {

// A machine's HID devices as a table: their ids, and which input-buffer counts their driver takes.
struct FakeDevice {
    uint16_t vendor;
    uint16_t product;
    bool opens = true;
    // The greatest count SetNumInputBuffers accepts; 1 therefore refuses every count from 2 up.
    unsigned maxBuffers = 64;
};

// Keeps its own copy of the device but only a reference to the backend's list of offers, so the
// backend must outlive the ports it opened. Its reads time out at once, so no probe sent to it is
// ever answered.
class FakePort : public HidPort {
  public:
    FakePort(const FakeDevice& d, std::vector<unsigned>& offers) : d_(d), offers_(offers) {}
    bool GetAttributes(uint16_t& v, uint16_t& p) override {
        v = d_.vendor;
        p = d_.product;
        return true;
    }
    bool SetNumInputBuffers(unsigned c) override {
        // Noted before the check, so that refused counts appear in the list too and a test sees
        // the whole order of attempts.
        offers_.push_back(c);
        if (c > d_.maxBuffers) return false;
        count_ = c;
        return true;
    }
    bool GetNumInputBuffers(unsigned& c) override {
        c = count_;
        return true;
    }
    bool Write(const uint8_t*, size_t) override { return true; }
    ReadResult Read(uint8_t*, size_t, int) override { return {ReadStatus::Timeout, 0}; }
    std::string Manufacturer() override { return ""; }
    std::string Product() override { return ""; }

  private:
    FakeDevice d_;
    std::vector<unsigned>& offers_;
    // The count before an offer is accepted; a refused offer leaves the present one in force.
    unsigned count_ = 32;
};

// A path is the device's index in the table as decimal text, which Open turns back into that
// index. Time stands still here, so only code that does not wait for the clock to move can run on
// it.
class FakeBackend : public HidBackend {
  public:
    explicit FakeBackend(std::vector<FakeDevice> devices) : devices_(std::move(devices)) {}
    bool ListDevices(std::vector<std::string>& paths) override {
        paths.clear();
        for (size_t i = 0; i < devices_.size(); ++i) paths.push_back(std::to_string(i));
        return true;
    }
    std::unique_ptr<HidPort> Open(const std::string& path, std::string&) override {
        const FakeDevice& d = devices_.at(std::stoul(path));
        if (!d.opens) return nullptr;
        return std::make_unique<FakePort>(d, offers);
    }
    void SleepMs(int) override {}
    int64_t NowMs() override { return 0; }
    // Shared by the ports this backend opens and never cleared by it; a test clears it to see the
    // offers of one call.
    std::vector<unsigned> offers;

  private:
    std::vector<FakeDevice> devices_;
};

TEST(HidOpenTest, StatusFollowsTheSearch) {
    struct Case {
        const char* name;
        std::vector<FakeDevice> devices;
        bool found;
        int status;
    };
    // The status tells how far the search got: 1 when nothing was listed, -6 when no ids matched,
    // -4 when a match could not be opened, -8 when no buffer count was accepted, and 7 for a full
    // open. In the fourth case the search has to go on past a device that does not match.
    const Case cases[] = {
        {"no HID interfaces", {}, false, 1},
        {"only another device", {{0x1234, 0x5678}}, false, -6},
        {"writer cannot be opened", {{0x04D8, 0xFE08, false}}, false, -4},
        {"writer after another device", {{0x1234, 0x5678}, {0x04D8, 0xFE08}}, true, 7},
        {"driver takes no count of 2 or more", {{0x04D8, 0xFE08, true, 1}}, false, -8},
    };
    for (const Case& c : cases) {
        FakeBackend backend(c.devices);
        HidTransport transport(backend);
        // The port answers no read, so negotiation cannot succeed at any depth here; the open must
        // still return true, as a missing pipeline is no failure to open.
        EXPECT_EQ(transport.HidOpen(0x04D8, 0xFE08, 64, 0, false), c.found) << c.name;
        EXPECT_EQ(transport.HidStatus(), c.status) << c.name;
        EXPECT_EQ(transport.IsReadHandleOpen(), c.found) << c.name;
        char text[40];
        EXPECT_STREQ(transport.GetHidStatusText(text), HidStatusText(c.status)) << c.name;
    }
}

TEST(HidOpenTest, InputBufferCountsTried) {
    FakeBackend backend({{0x04D8, 0xFE08, true, 16}});
    HidTransport transport(backend);
    // SyncMode leaves out the negotiation, so the test sees the halving of the counts alone: 64
    // and 32 are refused, 16 is the first this device takes.
    ASSERT_TRUE(transport.HidOpen(0x04D8, 0xFE08, 64, 0, true));
    EXPECT_EQ(backend.offers, (std::vector<unsigned>{64, 32, 16}));
    EXPECT_EQ(transport.InputBuffers(), 16u);

    backend.offers.clear();
    EXPECT_EQ(transport.SetInputBuffers(1), 16u);  // 1 starts the halving at 128
    EXPECT_EQ(backend.offers, (std::vector<unsigned>{128, 64, 32, 16}));

    backend.offers.clear();
    EXPECT_EQ(transport.SetInputBuffers(0), 16u);  // 0 only reads the count
    EXPECT_TRUE(backend.offers.empty());
}

TEST(HidStatusTextTest, TextsOfTheStatusTable) {
    EXPECT_STREQ(HidStatusText(1), "PNP node attached");
    EXPECT_STREQ(HidStatusText(3), " find HID device Detail");
    EXPECT_STREQ(HidStatusText(-6), "VID & PID Un-Matched");
    EXPECT_STREQ(HidStatusText(-8), "Adjust Input Buffer Fail");
    // A number without a text gives an empty string and not a null pointer, so callers can print
    // the result as it is.
    EXPECT_STREQ(HidStatusText(0), "");
    EXPECT_STREQ(HidStatusText(9), "");
}

using TransportSimTest = support::SimWriterTest;

TEST_F(TransportSimTest, NegotiatesTheFullDepth) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(transport->HidStatus(), 7);
    EXPECT_EQ(transport->InputBuffers(), 64u);
    EXPECT_EQ(transport->GetPipeStages(), 64);
    // One dropped read, then 64 probes numbered 0 to 63.
    ASSERT_EQ(Record().writes.size(), 64u);
    // The probes carry their number from 0 up, so the last of 64 has number 63.
    EXPECT_EQ(Record().writes[63][ProbeSequenceByte], 63);
    EXPECT_EQ(Record().writes[0][2], '3');
}

TEST_F(TransportSimTest, RefusedBufferCountsLowerTheDepth) {
    // The number of replies the host can queue limits how many reports may be in flight, so trials
    // start at 16 instead of 64, and the first one passes.
    options.faults.push_back({writersim::FaultKind::MaxBuffers, 16});
    ASSERT_TRUE(Start());
    EXPECT_EQ(transport->InputBuffers(), 16u);
    EXPECT_EQ(transport->GetPipeStages(), 16);
    EXPECT_EQ(Record().writes.size(), 16u);  // negotiation started at depth 16
}

TEST_F(TransportSimTest, AskedStagesCapTheDepth) {
    ASSERT_TRUE(Start(false, 1));
    EXPECT_EQ(transport->GetPipeStages(), 1);
    // A cap of 1 leaves nothing to try: one stage needs no proof, so no probe is sent.
    EXPECT_TRUE(Record().writes.empty());
}

TEST_F(TransportSimTest, ProbesWithoutLagFailEveryDepth) {
    options.faults.push_back({writersim::FaultKind::NoLag});
    ASSERT_TRUE(Start());
    EXPECT_EQ(transport->GetPipeStages(), 1);
    // Each failed trial halves the depth, and a trial sends as many probes as its depth: 64 + 32 +
    // 16 + 8 + 4 + 2 = 126. Depth 1 is what remains when depth 2 has failed, and it is not probed.
    EXPECT_EQ(Record().writes.size(), 64u + 32 + 16 + 8 + 4 + 2);
}

// One bad reply spoils only the trial it falls in: every reply of that trial is still read, so
// the next trial starts clean and passes.
TEST_F(TransportSimTest, OneBadProbeReplyCostsOneTrial) {
    struct Case {
        const char* name;
        writersim::Fault fault;
        int staleReplies;  // replies of other reports queued before the negotiation
        int stages;
    };
    // A delay of 300 ms outlasts the 200 ms probe wait, so a late reply counts as a lost one. The
    // two stale replies are one more than the single dropped read of a trial can take away.
    // MaxBuffers 64 changes nothing and serves as the case without a fault.
    const Case cases[] = {
        {"third probe's reply lost", {writersim::FaultKind::DropReply, 3}, 0, 32},
        {"third probe's reply late", {writersim::FaultKind::DelayReply, 3, 300}, 0, 32},
        {"two stale replies queued", {writersim::FaultKind::MaxBuffers, 64}, 2, 32},
        {"no reply lost", {writersim::FaultKind::MaxBuffers, 64}, 0, 64},
    };
    for (const Case& c : cases) {
        options = {};
        options.faults.push_back(c.fault);
        // Faults count reports from the device's start. Because this open sends no probes, report
        // 3 is the third probe of the negotiation called below.
        ASSERT_TRUE(Start(false, 1));  // opened without negotiating
        Payload other{};
        // 0x55 is 85, above the highest probe number 63, so a reply with this value cannot be
        // taken for that of a probe.
        other[ProbeSequenceByte] = 0x55;
        for (int i = 0; i < c.staleReplies; ++i) ASSERT_TRUE(transport->WriteReport(other.data()));
        EXPECT_EQ(transport->NegotiatePipeStages(0), c.stages) << c.name;
        transport->FlushInput();
        // Commands need a reply stream that is in step again, so the test passes only if the
        // failed trial has left nothing behind that a flush does not remove.
        EXPECT_TRUE(commands->SyncTest(false, false)) << c.name;
    }
}

TEST_F(TransportSimTest, LostProbeReplyAtOpenNegotiates32) {
    options.faults.push_back({writersim::FaultKind::DropReply, 3});
    ASSERT_TRUE(Start());
    EXPECT_EQ(transport->GetPipeStages(), 32);
    EXPECT_EQ(Record().writes.size(), 64u + 32);
    // Every reply of the failed trial was read: the second trial's dropped read found nothing.
    EXPECT_EQ(Record().readTimeouts.size(), 1u + 64 + 1 + 32);
}

// HidOpen negotiates with the probe wait its transport was made with; the two negotiations
// called by name keep their own.
TEST_F(TransportSimTest, ProbeWaits) {
    // Gives the time-outs of the reads recorded since the given index, which limits a check to one
    // negotiation.
    const auto waitsFrom = [this](size_t from) {
        const auto& t = Record().readTimeouts;
        return std::vector<int>(t.begin() + static_cast<long>(from), t.end());
    };
    ASSERT_TRUE(Start());
    // 65 waits are the dropped read and the 64 probe replies of a trial that passes at once.
    EXPECT_EQ(waitsFrom(0), std::vector<int>(65, 200));

    // The device admits one host at a time, so the first transport must let go of it before
    // updater can open it.
    transport->HidClose();
    HidTransport updater(*backend, UpdaterProbeTimeoutMs);
    size_t mark = Record().readTimeouts.size();
    ASSERT_TRUE(updater.HidOpen(WriterVendorId, WriterProductId, 4, 0, false));
    // Four input buffers give a trial at depth 4, so 1 + 4 reads, with the 100 ms handed to the
    // constructor.
    EXPECT_EQ(waitsFrom(mark), std::vector<int>(5, 100));
    mark = Record().readTimeouts.size();
    EXPECT_EQ(updater.NegotiatePipeStages(2), 2);
    // A cap of 2 gives 1 + 2 reads. NegotiatePipeStages waits 200 ms even on this transport, which
    // was made with 100.
    EXPECT_EQ(waitsFrom(mark), std::vector<int>(3, 200));
    mark = Record().readTimeouts.size();
    EXPECT_EQ(updater.UpdaterNegotiatePipeStages(2), 2);
    EXPECT_EQ(waitsFrom(mark), std::vector<int>(3, 100));
}

TEST_F(TransportSimTest, SyncModeSkipsNegotiationAndFlush) {
    ASSERT_TRUE(Start(true));
    // A SyncMode open ends with status 8 where the pipelined one ends with 7.
    EXPECT_EQ(transport->HidStatus(), 8);
    EXPECT_EQ(transport->GetPipeStages(), 1);
    transport->FlushInput();
    EXPECT_TRUE(Record().writes.empty());
    // FlushInput must not read here either: a SyncMode read has no short time-out, so on an empty
    // queue it would hold up the caller.
    EXPECT_TRUE(Record().readTimeouts.empty());
}

TEST_F(TransportSimTest, ReadTimesOutAndLeavesNothingPending) {
    ASSERT_TRUE(Start());
    // Removes replies left over from the open, so that the read below really finds nothing.
    transport->FlushInput();
    uint8_t payload[PayloadSize];
    const int64_t before = link->NowMs();
    EXPECT_EQ(transport->ReadReport(payload, 200), 0);
    EXPECT_EQ(link->NowMs() - before, 200);
    EXPECT_EQ(transport->LastReadStatus(), ReadStatus::Timeout);
    // A reply that comes later is read by a later read.
    Payload probe{};
    ASSERT_TRUE(transport->WriteReport(probe.data()));
    EXPECT_EQ(transport->ReadReport(payload, 200), PayloadSize);
}

TEST_F(TransportSimTest, FlushEmptiesTheQueue) {
    ASSERT_TRUE(Start());
    Payload p{};
    // Ten replies are queued, so a flush that removed only one or a few would leave something for
    // the read below.
    for (int i = 0; i < 10; ++i) transport->WriteReport(p.data());
    transport->FlushInput();
    uint8_t payload[PayloadSize];
    EXPECT_EQ(transport->ReadReport(payload, 200), 0);
}

TEST_F(TransportSimTest, FullInputRingDropsReplies) {
    options.faults.push_back({writersim::FaultKind::MaxBuffers, 4});
    ASSERT_TRUE(Start());
    transport->FlushInput();
    Payload p{};
    for (int i = 0; i < 6; ++i) transport->WriteReport(p.data());
    uint8_t payload[PayloadSize];
    int got = 0;
    while (transport->ReadReport(payload, 50) != 0) ++got;
    // Two of the six replies found no free buffer and are gone. A stream with more reports in
    // flight than buffers would wait for replies like these in vain, which is why the depth never
    // starts above the buffer count.
    EXPECT_EQ(got, 4);
}

TEST_F(TransportSimTest, ReopenAfterCloseFindsTheSameDevice) {
    ASSERT_TRUE(Start());
    transport->HidClose();
    transport->HidClose();  // harmless twice
    EXPECT_FALSE(transport->IsWriteHandleOpen());
    EXPECT_TRUE(transport->HidOpen(WriterVendorId, WriterProductId, 64, 0, true));
    // The first open had reached a deeper pipeline; the SyncMode open must set the depth back to 1
    // and not keep the old value.
    EXPECT_EQ(transport->GetPipeStages(), 1);
}

// A device told to enter or leave its boot loader goes away as planned until the next open;
// one that goes unasked (unplugged) is known as vanished from then on, while the replies it sent
// before are still read, and also after the close.
TEST_F(TransportSimTest, VanishedDeviceIsToldFromAPlannedRestart) {
    options.chip = "Qelo3k10";
    options.faults.push_back({writersim::FaultKind::Disconnect, 3});
    ASSERT_TRUE(Start());
    uint8_t reply[PayloadSize];
    // Sends one report and reads until a read brings nothing. The status of that last read then
    // tells a silent device (Timeout) from one that has gone (Disconnected).
    const auto sendAndReadOut = [&](uint8_t op) {
        Payload p{};
        p[PayloadOp] = op;
        p[PayloadCount] = 1;
        transport->WriteReport(p.data());
        while (transport->ReadReport(reply, 1000) != 0) {
        }
        return transport->LastReadStatus();
    };
    for (const uint8_t restart : {OpEnterBoot, OpLeaveBoot}) {
        EXPECT_EQ(sendAndReadOut(restart), ReadStatus::Disconnected);
        EXPECT_FALSE(transport->DeviceVanished());
        transport->HidClose();
        // The device is away for a while after a restart; opening at once could miss it.
        transport->Sleep(1000);
        ASSERT_TRUE(transport->HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    }
    EXPECT_FALSE(device->InBootLoader());
    // A silent device is no vanished one.
    EXPECT_EQ(transport->ReadReport(reply, 200), 0);
    EXPECT_FALSE(transport->DeviceVanished());
    Payload read{};
    read[PayloadOp] = OpReadBlock;
    read[PayloadCount] = 1;
    // The third of these block reads sets off the fault. The writes still succeed, and replies
    // sent before the device went remain queued.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(transport->WriteReport(read.data()));
    EXPECT_EQ(transport->ReadReport(reply, 1000), PayloadSize);  // the first read's reply
    // Known from the first read on, even though that read succeeded and more replies are waiting:
    // a caller can learn of the loss without emptying the queue.
    EXPECT_TRUE(transport->DeviceVanished());
    EXPECT_EQ(sendAndReadOut(OpReadBlock), ReadStatus::Disconnected);
    EXPECT_TRUE(transport->DeviceVanished());
    transport->HidClose();
    EXPECT_FALSE(transport->HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    // An open that fails does not clear the knowledge, so a caller can still say why the device is
    // missing after closing and trying again.
    EXPECT_TRUE(transport->DeviceVanished());
}

TEST_F(TransportSimTest, SecondHostIsRefused) {
    ASSERT_TRUE(Start());
    HidTransport second(*backend);
    EXPECT_FALSE(second.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    // The same status as for a writer that cannot be opened: its ids match, but another host holds
    // it.
    EXPECT_EQ(second.HidStatus(), -4);
}

}  // namespace
}  // namespace qelo::writer::testing

namespace qelo::writer::testing {
namespace {

// Real writers are not on a build machine; the hidraw back end must still list and refuse
// cleanly there.
TEST(HidrawBackendTest, ListsAndRefusesWithoutAWriter) {
    auto backend = MakeHidrawBackend();
    std::vector<std::string> paths;
    // Listing must succeed even when there are no devices, because an empty list and a failed
    // listing are different results.
    EXPECT_TRUE(backend->ListDevices(paths));
    for (const std::string& path : paths) EXPECT_EQ(path.rfind("/dev/hidraw", 0), 0u) << path;
    std::string problem;
    EXPECT_EQ(backend->Open("/dev/hidraw-none", problem), nullptr);
    // A node that does not exist is refused without a message of its own.
    EXPECT_EQ(problem, "");
}

// A hidraw tree of one node: its sysfs entry with the given ids, and the node a plain file (or
// none) that the test may hold locked, as another program holds a device.
class FakeHidrawTree {
  public:
    FakeHidrawTree(const char* hidId, bool nodeExists) {
        mkdir((root / "sys").c_str(), 0700);
        // Parents are made before their children, since mkdir creates one level at a time. The
        // entry in sys and the node in dev share the name hidraw0, which ties the ids to the node.
        mkdir((root / "sys/hidraw0").c_str(), 0700);
        mkdir((root / "sys/hidraw0/device").c_str(), 0700);
        mkdir((root / "dev").c_str(), 0700);
        support::WriteText(root / "sys/hidraw0/device/uevent",
                           std::string("DRIVER=hid-generic\nHID_ID=") + hidId + "\n");
        if (nodeExists) support::WriteText(Node(), "");
    }
    std::string Node() const { return root / "dev/hidraw0"; }
    std::unique_ptr<HidBackend> Backend() const {
        return MakeHidrawBackend(root / "sys", root / "dev");
    }
    support::TempDir root;
};

// Only writers are opened and locked: any other device is judged by its sysfs ids alone.
TEST(HidrawBackendTest, OpensOnlyWritersFoundBySysfsIds) {
    // HID_ID gives bus, vendor and product in hexadecimal. Writer has vendor 04D8 and product
    // FE08, the ids searched for, and Other matches neither.
    constexpr char Other[] = "0003:0000046D:0000C52B";
    constexpr char Writer[] = "0003:000004D8:0000FE08";
    struct Case {
        const char* name;
        const char* hidId;
        bool nodeExists;
        bool lockedElsewhere;
        int status;
    };
    // If another device were opened before its ids were compared, the first two cases would end in
    // -4 like the writers do, not in -6. In the last case the node opens and can be locked, but a
    // plain file does not answer the HID requests, which gives -5.
    const Case cases[] = {
        {"another device, held by its program", Other, true, true, -6},
        {"another device whose node cannot be opened", Other, false, false, -6},
        {"a writer held by another program", Writer, true, true, -4},
        {"a writer whose node is gone", Writer, false, false, -4},
        {"a writer node that gives no attributes", Writer, true, false, -5},
    };
    for (const Case& c : cases) {
        FakeHidrawTree tree(c.hidId, c.nodeExists);
        platform::UniqueFd holder;
        if (c.lockedElsewhere) {
            // A flock lock belongs to one opening of the file, not to the process, so this
            // separate open shuts out the back end although both run in the same test. The lock
            // ends when holder closes at the end of the pass.
            holder.reset(open(tree.Node().c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(holder.get(), LOCK_EX | LOCK_NB), 0) << c.name;
        }
        auto backend = tree.Backend();
        HidTransport transport(*backend);
        EXPECT_FALSE(transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false)) << c.name;
        EXPECT_EQ(transport.HidStatus(), c.status) << c.name;
    }
}

// A terminal whose other side has closed answers writes with EIO, as an unplugged USB device
// may: from then on the port reads as vanished.
TEST(HidrawBackendTest, EioMeansTheDeviceVanished) {
    FakeHidrawTree tree("0003:000004D8:0000FE08", false);
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, so closing it
    // later cannot send the test a hang-up signal.
    platform::UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(master);
    ASSERT_EQ(grantpt(master.get()), 0);
    ASSERT_EQ(unlockpt(master.get()), 0);
    // The terminal's other side takes the place of the node, which is why the tree was made
    // without one. It can be opened only after grantpt and unlockpt.
    ASSERT_EQ(symlink(ptsname(master.get()), tree.Node().c_str()), 0);
    auto backend = tree.Backend();
    std::string problem;
    // Goes to the back end directly and not through HidOpen, which would ask for HID attributes
    // that a terminal cannot give.
    auto port = backend->Open(tree.Node(), problem);
    ASSERT_NE(port, nullptr);
    // Closed only after the port has opened, as a device would be unplugged in use; from here on a
    // write gets EIO.
    master.reset();
    Report report{};
    EXPECT_FALSE(port->Write(report.data(), report.size()));
    // The failed write has to be remembered by the port: the read reports Disconnected and not a
    // mere Timeout.
    EXPECT_EQ(port->Read(report.data(), report.size(), 100).status, ReadStatus::Disconnected);
}

}  // namespace
}  // namespace qelo::writer::testing
