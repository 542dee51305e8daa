// The simulator keeps its own copy of the protocol's published values (identity, report layout,
// op codes, chip ids, the firmware window) so that it does not simply agree with whatever the
// host says. Here the two copies are held to each other, entry by entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "writer/protocol/firmware_layout.h"
#include "writer/protocol/protocol.h"
#include "writer/tool/chip_tables.h"
#include "writersim/device/chip_models.h"
#include "writersim/device/device_protocol.h"

namespace qelo::writersim {
namespace {

struct Entry {
    const char* name;
    long long host;
    long long device;
};

// One value as each side holds it.
// clang-format off
#define BOTH_SIDES(name) \
    Entry{#name, static_cast<long long>(writer::name), static_cast<long long>(name)}
// clang-format on

TEST(HostAgreementTest, ProtocolValues) {
    const Entry entries[] = {
        BOTH_SIDES(WriterVendorId),    BOTH_SIDES(WriterProductId), BOTH_SIDES(ReportSize),
        BOTH_SIDES(PayloadSize),       BOTH_SIDES(PayloadOp),       BOTH_SIDES(PayloadCount),
        BOTH_SIDES(PayloadAddress),    BOTH_SIDES(PayloadData),     BOTH_SIDES(ChunkSize),
        BOTH_SIDES(MaxInputReports),   BOTH_SIDES(OpStreamEnd),     BOTH_SIDES(OpGetResult),
        BOTH_SIDES(OpSyncTest),        BOTH_SIDES(OpSetChip),       BOTH_SIDES(OpDetectChip),
        BOTH_SIDES(OpAccessBegin),     BOTH_SIDES(OpAccessEnd),     BOTH_SIDES(OpSetAddress),
        BOTH_SIDES(OpReadBlock),       BOTH_SIDES(OpWriteBlock),    BOTH_SIDES(OpWriteEnd),
        BOTH_SIDES(OpSimDetect),       BOTH_SIDES(OpSimSetChip),    BOTH_SIDES(OpMeasureFreq),
        BOTH_SIDES(OpGetVersion),      BOTH_SIDES(OpLeaveBoot),     BOTH_SIDES(OpEnterBoot),
        BOTH_SIDES(OpBootWriteLast),   BOTH_SIDES(OpBootWrite),     BOTH_SIDES(OpBootErase),
        BOTH_SIDES(BootModeFlag),      BOTH_SIDES(SyncTextLength),  BOTH_SIDES(ProbeSequenceByte),
        BOTH_SIDES(BootWindowStart),   BOTH_SIDES(BootWindowEnd),   BOTH_SIDES(BootRecordSize),
        BOTH_SIDES(FirmwareImageSize),
    };
    for (const Entry& e : entries) EXPECT_EQ(e.host, e.device) << e.name;
    EXPECT_STREQ(writer::SyncPattern, SyncPattern);
    EXPECT_STREQ(writer::ProbeText, ProbeText);

    // Numbers travel lowest byte first on both sides.
    const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(writer::Le16(bytes), LittleEndian<2>(bytes));
    EXPECT_EQ(writer::Le24(bytes), LittleEndian<3>(bytes));
    EXPECT_EQ(writer::Le32(bytes), LittleEndian<4>(bytes));
    uint8_t host[4] = {}, device[4] = {};
    writer::PutLe32(host, 0x9ABCDEF0);
    PutLittleEndian<4>(device, 0x9ABCDEF0);
    EXPECT_EQ(std::memcmp(host, device, sizeof host), 0);
}

// Every chip the device knows stands in the table of its series' tool with the same chip id,
// detection code and last address, and each tool's table holds no chip the device lacks.
TEST(HostAgreementTest, ChipModels) {
    struct Series {
        ChipSeries series;
        const writer::ChipTables& tables;
    };
    for (const Series& s : {Series{ChipSeries::Series3K, writer::Tables3K},
                            Series{ChipSeries::Classic, writer::TablesClassic}}) {
        int models = 0;
        for (const ChipModel& model : ChipModels) {
            if (model.series != s.series) continue;
            SCOPED_TRACE(model.name);
            ++models;
            bool forced = false;
            EXPECT_EQ(writer::ForceLookup(s.tables, model.name, forced), model.detectCode);
            EXPECT_TRUE(forced);
            const char* partCode = writer::PartCodeOfDetectCode(s.tables, model.detectCode);
            ASSERT_NE(partCode, nullptr);
            writer::ChipLookup chip;
            int32_t end = 0xFFFFFF;
            ASSERT_TRUE(writer::FindChip(s.tables, chip, partCode, 0, end));
            EXPECT_EQ(chip.chipId, model.chipId);
            EXPECT_EQ(end, model.lastAddress);
            EXPECT_EQ(FindChipModelById(static_cast<uint8_t>(chip.chipId)), &model);
        }
        int rows = 0;
        while (s.tables.chips[rows].maskedPartCode[0] != '\0') ++rows;
        EXPECT_EQ(rows, models);
        EXPECT_EQ(s.tables.detectRows, models);
    }
}

}  // namespace
}  // namespace qelo::writersim
