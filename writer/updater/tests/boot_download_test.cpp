// The carried firmware and its download through the simulated boot loader.
#include <cstring>

#include "imagetools/format/block_cipher.h"
#include "writer/protocol/firmware_layout.h"
#include "writer/updater/boot_loader.h"
#include "writer/updater/firmware_image.h"
#include "writer/updater/tests/updater_fixture.h"

namespace qelo::updater::testing {
namespace {

using namespace qelo::writer;

FirmwareBytes Deciphered() {
    FirmwareBytes image = EmbeddedFirmwareImage();
    FirmwareBytes plain{};
    for (size_t o = 0; o < image.size(); o += 8)
        DecryptImageBlock(image.data() + o, plain.data() + o, FirmwareBlockPosition(o));
    return plain;
}

TEST(FirmwareImage, DeciphersIntoSealedFirmwareOfTheUpdateVersion) {
    const FirmwareBytes plain = Deciphered();
    const auto version = SealedFirmwareVersion(plain.data());
    ASSERT_TRUE(version.has_value()) << "the boot loader would refuse to start it";
    EXPECT_EQ(version->major, 1);
    EXPECT_EQ(version->minor, 8);
    // Stored enciphered: the seal cannot be found in the program's data as it stands.
    EXPECT_FALSE(SealedFirmwareVersion(EmbeddedFirmwareImage().data()).has_value());
    EXPECT_NE(std::memcmp(plain.data(), EmbeddedFirmwareImage().data(), 64), 0);
}

TEST_F(UpdaterTest, UpdateWritesTheCarriedFirmwareAndTheWriterRunsIt) {
    options.firmwareMinor = 7;
    Start();
    RunResult r = Run({"update", "nonwait"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, Checking + OnBoard("V01.07") + Updating + "     Firmware download succ.\n\n");

    // Six erases, the last one's size field 3, then 1536 records in order, each checked against
    // the deciphered image; nothing after the last record.
    const auto& writes = Record().writes;
    size_t i = 0;
    while (i < writes.size() && writes[i][PayloadOp] != OpBootErase) ++i;
    ASSERT_EQ(writes.size() - i, 6u + 1536u);
    const uint8_t sizes[] = {4, 4, 4, 4, 4, 3};
    for (int e = 0; e < 6; ++e, ++i) {
        EXPECT_EQ(writes[i][PayloadOp], OpBootErase);
        EXPECT_EQ(writes[i][PayloadCount], sizes[e]);
        EXPECT_EQ(Le24(writes[i].data() + PayloadAddress), 0x2000u + 0x1000u * e);
        EXPECT_EQ(Record().steps[i].waitMs, 500);
    }
    const FirmwareBytes plain = Deciphered();
    for (int k = 0; k < 1536; ++k, ++i) {
        ASSERT_EQ(writes[i][PayloadOp], OpBootWrite) << k;
        ASSERT_EQ(writes[i][PayloadCount], 16) << k;
        ASSERT_EQ(Le24(writes[i].data() + PayloadAddress), 0x2000u + 16u * k) << k;
        ASSERT_EQ(std::memcmp(writes[i].data() + PayloadData, plain.data() + 16 * k, 16), 0) << k;
        ASSERT_EQ(Record().steps[i].waitMs, 500) << k;
    }
    EXPECT_TRUE(device->InBootLoader()) << "no OpLeaveBoot follows the download";

    // Restarted, the writer reports the new version, and the check passes.
    r = Run({"version", "nonwait"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Checking + OnBoard("V01.08") + "\n");
    EXPECT_FALSE(device->InBootLoader());

    // Each run deciphers its own copy of the image: a second update in the same process writes
    // the same records again.
    options.firmwareMinor = 7;
    Start();
    ASSERT_EQ(Run({"update", "nonwait"}).code, 0);
    EXPECT_EQ(Run({"version", "nonwait"}).code, 0);
}

// The echo of each record is the record before it: a wrong echo from record 1 on fails the
// download after every record was sent; the reply to record 0 is not looked at.
TEST_F(UpdaterTest, WrongEchoFailsTheDownloadAfterAllRecords) {
    for (int record : {0, 1, 700, 1535}) {
        SCOPED_TRACE(record);
        options.faults = {{writersim::FaultKind::BootEcho, record}};
        options.firmwareMinor = 7;
        Start();
        const RunResult r = Run({"update", "nonwait"});
        EXPECT_EQ(Count(OpBootWrite), 1536);
        if (record == 0) {
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.out,
                      Checking + OnBoard("V01.07") + Updating + "     Firmware download succ.\n\n");
        } else {
            EXPECT_EQ(r.code, -9);
            EXPECT_EQ(r.out,
                      Checking + OnBoard("V01.07") + Updating + "     Firmware download fail.\n\n");
        }
    }
}

// A record without a reply fails the download as a wrong echo does.
TEST_F(UpdaterTest, MissingRecordReplyFailsTheDownload) {
    options.firmwareMinor = 7;
    Start();
    ASSERT_EQ(Run({"update", "nonwait"}).code, 0);
    // The same run again, with the reply to its 300th record dropped (reports count from 1).
    int record = 0;
    int report = 0;
    for (const auto& w : Record().writes) {
        ++report;
        if (w[PayloadOp] == OpBootWrite && ++record == 300) break;
    }
    ASSERT_EQ(static_cast<uint64_t>(Record().writes.size()), device->ReportCount());
    options.faults = {{writersim::FaultKind::DropReply, report}};
    Start();
    EXPECT_EQ(Run({"update", "nonwait"}).code, -9);
    EXPECT_EQ(Count(OpBootWrite), 1536);
}

}  // namespace
}  // namespace qelo::updater::testing
