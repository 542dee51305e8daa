// The simulated boot loader, driven through the host's transport as the firmware updater will
// drive it: enter, erase, 1536 records, leave.
#include <gtest/gtest.h>

#include <cstring>

#include "imagetools/builder/image_builder.h"
#include "platform/testsupport/run_program.h"
#include "writer/commands/writer_commands.h"
#include "writer/protocol/firmware_layout.h"
#include "writer/transport/hid_transport.h"
#include "writersim/device/writer_device.h"
#include "writersim/link/inprocess_link.h"

namespace qelo::writersim {
namespace {

using namespace qelo::writer;

// Tests set options, call Start, and judge the outcome by the version that Major reports: while
// BootModeFlag is set in it, the boot loader is still running.
class BootLoaderTest : public ::testing::Test {
  protected:
    // Builds the chain anew from options, so options are set first, and a test may call this again
    // for another device. The old objects go from the top down: assigning the new device first
    // would destroy the old one while the link built on it still existed.
    void Start() {
        commands.reset();
        transport.reset();
        link.reset();
        device = std::make_unique<WriterDevice>(options);
        link = std::make_unique<InProcessLink>(*device);
        transport = std::make_unique<HidTransport>(*link, 100);
        commands = std::make_unique<WriterCommands>(*transport);
        ASSERT_TRUE(Reopen());
    }
    bool Reopen() {
        if (!transport->HidOpen(WriterVendorId, WriterProductId, 64, 0, false)) return false;
        transport->FlushInput();
        return true;
    }
    // The command, then the device restarts and is opened again.
    void Restart(uint8_t op) {
        Payload p{};
        p[0] = op;
        transport->WriteReport(p.data());
        transport->ReadReport(p.data(), 500);
        transport->HidClose();
        // An open that comes too early finds no device, as DeviceIsGoneWhileItRestarts shows, so
        // this wait must outlast the restart.
        transport->Sleep(1500);
        ASSERT_TRUE(Reopen());
    }
    // Refreshes lastMinor as a side effect, so a test calls this before it looks at lastMinor.
    int Major() {
        int major = 0, minor = 0;
        commands->GetFirmwareVersion(major, minor);
        lastMinor = minor;
        return major;
    }
    // Erases the window and writes the image; returns how many checked echoes were wrong.
    int Download(const std::vector<uint8_t>& image, int skipRecord = -1) {
        // Sizes go out in whole kilobytes: the last entry gives 3584 / 1024 = 3 and covers 0x7000
        // to 0x7BFF, ending just below the boot loader's own kilobyte at 0x7C00.
        const struct {
            uint32_t address;
            int size;
        } erases[] = {{0x2000, 4096}, {0x3000, 4096}, {0x4000, 4096},
                      {0x5000, 4096}, {0x6000, 4096}, {0x7000, 3584}};
        Payload p{};
        for (const auto& e : erases) {
            p.fill(0);
            p[0] = OpBootErase;
            p[1] = static_cast<uint8_t>(e.size / 1024);
            p[2] = static_cast<uint8_t>(e.address);
            p[3] = static_cast<uint8_t>(e.address >> 8);
            transport->WriteReport(p.data());
            transport->ReadReport(p.data(), 500);
        }
        int wrong = 0;
        std::array<uint8_t, 16> last{};
        for (int k = 0; k < 1536; ++k) {
            // A skipped record leaves last at the one really sent before: without record 100, the
            // answer to record 101 is compared with record 99 and matches.
            if (k == skipRecord) continue;
            const uint32_t address = BootWindowStart + 16u * static_cast<uint32_t>(k);
            p.fill(0);
            p[0] = OpBootWrite;
            p[1] = 16;
            p[2] = static_cast<uint8_t>(address);
            p[3] = static_cast<uint8_t>(address >> 8);
            std::memcpy(p.data() + 5, image.data() + 16 * k, 16);
            transport->WriteReport(p.data());
            Payload reply{};
            // A missing answer counts as wrong like a differing one, except at record 0, which has
            // no record before it to be echoed. The echo of record 1535 itself would come only
            // with a further report, so it is not compared.
            if (transport->ReadReport(reply.data(), 500) == 0 ||
                (k > 0 && std::memcmp(reply.data() + 5, last.data(), 16) != 0))
                wrong += k > 0 ? 1 : 0;
            std::memcpy(last.data(), image.data() + 16 * k, 16);
        }
        return wrong;
    }
    static std::vector<uint8_t> Firmware(uint8_t major, uint8_t minor) {
        std::vector<uint8_t> image(FirmwareImageSize);
        // The pattern moves on by 16 * 13 = 208 from one record to the next, so neighbours differ
        // (record 0 starts with 1, record 1 with 209) and an echo of the wrong neighbour shows.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
        SealFirmware(image.data(), {major, minor});
        return image;
    }

    SimOptions options;
    std::unique_ptr<WriterDevice> device;
    std::unique_ptr<InProcessLink> link;
    std::unique_ptr<HidTransport> transport;
    std::unique_ptr<WriterCommands> commands;
    int lastMinor = 0;
};

TEST_F(BootLoaderTest, CompleteDownloadTakesEffectOnLeaving) {
    Start();
    Restart(OpEnterBoot);
    EXPECT_EQ(Major() & BootModeFlag, BootModeFlag);
    EXPECT_EQ(Download(Firmware(1, 9)), 0);
    EXPECT_EQ(Major() & BootModeFlag, BootModeFlag);  // no change until the boot loader is left
    Restart(OpLeaveBoot);
    // A device left at its default major also reports 1, as EraseOnlyInsideTheWindow shows, so the
    // minor has to be checked as well.
    EXPECT_EQ(Major(), 1);
    EXPECT_EQ(lastMinor, 9);
}

TEST_F(BootLoaderTest, IncompleteOrUnsealedDownloadKeepsTheBootLoader) {
    Start();
    Restart(OpEnterBoot);
    // The gap does not show in the echoes: each answer carries the record sent before it.
    EXPECT_EQ(Download(Firmware(1, 9), 100), 0);
    Restart(OpLeaveBoot);
    EXPECT_EQ(Major() & BootModeFlag, BootModeFlag);

    auto broken = Firmware(1, 9);
    // One bit of record 16 (0x100 / 16) changes after the sealing. The echoes still match, since
    // they are compared with this same broken image; the damage shows only on leaving.
    broken[0x100] ^= 1;
    EXPECT_EQ(Download(broken), 0);
    Restart(OpLeaveBoot);
    EXPECT_EQ(Major() & BootModeFlag, BootModeFlag);

    // The refused leave ended in the boot loader again, so the next download needs no OpEnterBoot.
    // It erases the window first and thus owes nothing to the failed attempts.
    EXPECT_EQ(Download(Firmware(2, 0)), 0);
    Restart(OpLeaveBoot);
    EXPECT_EQ(Major(), 2);
}

// Erase reaches only the firmware window: erases below and beyond it leave the firmware whole,
// and one kilobyte inside it spoils the firmware.
TEST_F(BootLoaderTest, EraseOnlyInsideTheWindow) {
    options.firmwareMinor = 7;
    Start();
    Restart(OpEnterBoot);
    const auto erase = [this](uint32_t address, uint8_t kilobytes) {
        Payload p{};
        p[0] = OpBootErase;
        p[1] = kilobytes;
        p[2] = static_cast<uint8_t>(address);
        p[3] = static_cast<uint8_t>(address >> 8);
        transport->WriteReport(p.data());
        transport->ReadReport(p.data(), 500);
    };
    erase(0x0000, 4);
    erase(0x1C00, 1);
    erase(0x7C00, 1);  // the boot loader's own kilobyte
    // 255 kilobytes from 0x8000 run far past 0xFFFF, so an erase whose address wrapped at 16 bits
    // would come round into the window and spoil the firmware.
    erase(0x8000, 255);
    Restart(OpLeaveBoot);
    EXPECT_EQ(Major(), 1);
    EXPECT_EQ(lastMinor, 7);

    Restart(OpEnterBoot);
    erase(0x1C00, 2);  // its second kilobyte is the window's first
    Restart(OpLeaveBoot);
    EXPECT_EQ(Major() & BootModeFlag, BootModeFlag);
}

TEST_F(BootLoaderTest, WrongEchoAtARecord) {
    // The first record, the first one whose answer is checked, and the last. Each round has its
    // own device, because the fault is set in options before Start.
    for (int record : {0, 1, 1535}) {
        options.faults = {{FaultKind::BootEcho, record}};
        Start();
        Restart(OpEnterBoot);
        // The answer to record 0 carries nothing of the download and is not checked.
        EXPECT_EQ(Download(Firmware(1, 8)), record == 0 ? 0 : 1) << record;
    }
}

TEST_F(BootLoaderTest, StartsInTheBootLoaderAndLeavesToItsFirmware) {
    options.startInBoot = true;
    options.firmwareMinor = 7;
    Start();
    EXPECT_EQ(Major() & BootModeFlag, BootModeFlag);
    Restart(OpLeaveBoot);
    EXPECT_EQ(Major(), 1);
    EXPECT_EQ(lastMinor, 7);
}

TEST_F(BootLoaderTest, DeviceIsGoneWhileItRestarts) {
    Start();
    Payload p{};
    p[0] = OpEnterBoot;
    transport->WriteReport(p.data());
    // Closed without the wait that Restart makes, so the open below falls into the time the device
    // is away.
    transport->HidClose();
    EXPECT_FALSE(transport->HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    EXPECT_EQ(transport->HidStatus(), 1);  // no device listed at all
    transport->Sleep(ReenumerateMs);
    EXPECT_TRUE(transport->HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
}

TEST(ChipContentTest, LoadAndSave) {
    const support::TempDir dir;
    const std::string in = dir / "in.bin", out = dir / "out.bin";
    ASSERT_TRUE(support::WriteFileBytes(in, {1, 2, 3}));

    SimOptions options;
    options.chip = "Qelo3k10";
    options.chipFile = in;
    options.saveFile = out;
    WriterDevice device(options);
    std::string error;
    ASSERT_TRUE(device.LoadChip(error)) << error;
    EXPECT_EQ(device.Chip().size(), 0x8000u);
    EXPECT_EQ(device.Chip()[2], 3);
    EXPECT_EQ(device.Chip()[3], 0xFF);
    // Changes the chip's last byte, far beyond the three loaded ones, so the comparison below
    // holds only if the whole chip is saved and not just the part that came from the file.
    device.Chip()[0x7FFF] = 0x42;
    ASSERT_TRUE(device.SaveChip(error)) << error;
    EXPECT_EQ(support::ReadFileBytes(out), device.Chip());

    // A file larger than the chip is refused with its name.
    ASSERT_TRUE(support::WriteFileBytes(in, std::vector<uint8_t>(0x8001, 0)));
    WriterDevice tooSmall(options);
    EXPECT_FALSE(tooSmall.LoadChip(error));
    EXPECT_NE(error.find(in), std::string::npos);
}

}  // namespace
}  // namespace qelo::writersim
