// The helpers that no command uses: the Intel-HEX programmer, the file comparison and the file
// stream, each against the simulated writer where it talks to one.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/testsupport/run_program.h"
#include "writer/updater/boot_loader.h"
#include "writer/updater/hex_programmer.h"
#include "writer/updater/tests/updater_fixture.h"

namespace qelo::updater::testing {
namespace {

using namespace qelo::writer;

TEST(HexDigitValue, DigitsAndLettersOfEitherCase) {
    const struct {
        char c;
        int value;
    } cases[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'f', 15},
                 {'G', 16}, {'z', 35}, {':', 0},  {' ', 0}};
    for (const auto& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << c.c;
}

// Gives a test a writer in its boot loader, an open transport to it and a capture of the printed
// text. A test sets its options first, then calls Open, and only then builds its BootLoader, as
// the transport is null until Open has run.
class HexProgrammerTest : public UpdaterTest {
  protected:
    // The writer in its boot loader, opened as the updater opens it.
    void Open() {
        options.startInBoot = true;
        Start();
        transport = std::make_unique<HidTransport>(*backend, UpdaterProbeTimeoutMs);
        ASSERT_TRUE(transport->HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
        transport->FlushInput();
        // What the opening itself sent is forgotten, so the indexes into the record used below
        // begin with the first erase.
        Record().writes.clear();
        Record().steps.clear();
    }
    std::FILE* Text(const std::string& text) {
        std::FILE* f = std::tmpfile();
        std::fputs(text.c_str(), f);
        std::rewind(f);
        return f;
    }
    std::unique_ptr<HidTransport> transport;
    support::OutputCapture out;
};

// Mixes whole, partial and split records with lines that are reported or skipped. The result is
// still 0, because reported and skipped lines do not count as failures.
TEST_F(HexProgrammerTest, WritesTheWindowsRecordsAndReportsTheRest) {
    Open();
    const std::string badType = ":0200000500001234F3\n";
    std::FILE* hex = Text(
        "; a comment line\n"
        ":020000040000FA\n"                                // upper address 0
        ":10200000000102030405060708090A0B0C0D0E0F68\n"    // 0x2000, 16 bytes
        ":08200800A0A1A2A3A4A5A6A7xx\n"                    // 0x2008, 8 bytes: one half
        ":10201800B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBFxx\n"    // 0x2018: two halves
        ":10100000000102030405060708090A0B0C0D0E0Fxx\n"    // below the window
        ":107FF800000102030405060708090A0B0C0D0E0Fxx\n"    // runs past the window
        ":11300000000102030405060708090A0B0C0D0E0F10xx\n"  // 17 bytes
        + badType +                                        // record type 5
        ":020001040000xx\n"                                // linear record with an address
        ":1030000000010203\n"                              // shorter than its data
        ":0230\n"                                          // shorter than its fields
        ":00000001FF\n");
    BootLoader boot(*transport, out.file());
    EXPECT_EQ(ProgramHexFile(hex, boot, out.file()), 0);
    std::fclose(hex);

    auto half = [](const char* bytes) { return std::string(bytes) + "\n"; };
    // Data appears under its 16-byte boundary, padded with ff: the 8 bytes for 0x2008 fill the
    // right half of 0x2000, and the 16 for 0x2018 spread over 0x2010 and 0x2020. The ten spaces
    // match the width of "[00002010]". Records outside the window and lines cut short leave no
    // text.
    EXPECT_EQ(out.Text(),
              "[00002000]" + half(" 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f") +
                  "[00002000]" + half(" ff ff ff ff ff ff ff ff a0 a1 a2 a3 a4 a5 a6 a7") +
                  "[00002010]" + half(" ff ff ff ff ff ff ff ff b0 b1 b2 b3 b4 b5 b6 b7") +
                  "          " + half(" b8 b9 ba bb bc bd be bf ff ff ff ff ff ff ff ff") +
                  "line 1 Too large record !!\n" + "\n[001] unknow record type (1).\n" + "      " +
                  badType + "\n[002] Unknow Linear= 1\n");

    struct Sent {
        uint8_t op;
        uint32_t address;
        int count;
    };
    std::vector<Sent> sent;
    for (const auto& w : Record().writes)
        sent.push_back({w[PayloadOp], Le24(w.data() + PayloadAddress), w[PayloadCount]});
    // Six erases, four writes, then the closing pair. 0x2000 is written twice, once for each
    // record that falls in it; the last mark goes to 0x2010, where the split record starts, not to
    // 0x2020.
    const std::vector<std::pair<uint8_t, uint32_t>> expected = {
        {OpBootErase, 0x2000}, {OpBootErase, 0x3000},     {OpBootErase, 0x4000},
        {OpBootErase, 0x5000}, {OpBootErase, 0x6000},     {OpBootErase, 0x7000},
        {OpBootWrite, 0x2000}, {OpBootWrite, 0x2000},     {OpBootWrite, 0x2010},
        {OpBootWrite, 0x2020}, {OpBootWriteLast, 0x2010}, {OpLeaveBoot, 0}};
    // A wrong count must end the test here, since the loop and the fixed indexes 5 and 10 below
    // rely on it.
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].op, expected[i].first) << i;
        EXPECT_EQ(sent[i].address, expected[i].second) << i;
    }
    EXPECT_EQ(sent[5].count, 3) << "3584 bytes go out as 3 kilobytes";
    // The last mark repeats the first half of the last record.
    const auto& last = Record().writes[10];
    // The record's first byte sits at place 8 because 0x2018 lies 8 past its boundary.
    EXPECT_EQ(last[PayloadData + 8], 0xB0);
}

// The first write goes out unchecked, so the fault is put on write 1, the earliest whose echo is
// compared.
TEST_F(HexProgrammerTest, WrongEchoFailsTheFile) {
    options.faults = {{writersim::FaultKind::BootEcho, 1}};
    Open();
    std::FILE* hex = Text(
        ":10200000000102030405060708090A0B0C0D0E0F68\n"
        ":10201000000102030405060708090A0B0C0D0E0F68\n");
    BootLoader boot(*transport, out.file());
    EXPECT_EQ(ProgramHexFile(hex, boot, out.file()), -1);
    std::fclose(hex);
}

// At 1024 bytes a read, 2500 bytes take three reads with data: the change at 1500 lies in the
// second, and the extra byte makes the third 453 against 452. The longer and the missing file are
// tried on both sides.
TEST(CompareFileContents, EqualOnlyWhenEveryByteAndTheLengthsAgree) {
    const support::TempDir dir;
    std::string big(2500, 'a');
    std::string changed = big;
    changed[1500] = 'b';
    support::WriteText(dir / "big", big);
    support::WriteText(dir / "big2", big);
    support::WriteText(dir / "changed", changed);
    support::WriteText(dir / "longer", big + "x");
    support::WriteText(dir / "empty", "");
    support::WriteText(dir / "empty2", "");
    EXPECT_EQ(CompareFileContents(dir / "big", dir / "big2"), 1);
    EXPECT_EQ(CompareFileContents(dir / "empty", dir / "empty2"), 1);
    EXPECT_EQ(CompareFileContents(dir / "big", dir / "changed"), 0);
    EXPECT_EQ(CompareFileContents(dir / "big", dir / "longer"), 0);
    EXPECT_EQ(CompareFileContents(dir / "longer", dir / "big"), 0);
    EXPECT_EQ(CompareFileContents(dir / "big", dir / "missing"), 0);
    EXPECT_EQ(CompareFileContents(dir / "missing", dir / "big"), 0);
}

TEST_F(HexProgrammerTest, FileStreamsThroughTheDeviceAndEndsWhenItFallsSilent) {
    // The device echoes stream reports one behind: the file comes back whole.
    options.startInBoot = false;
    Start();
    HidTransport open(*backend, UpdaterProbeTimeoutMs);
    ASSERT_TRUE(open.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    open.FlushInput();
    std::string data;
    // The pattern repeats after 23 bytes and a chunk holds 62, so neighbouring chunks differ and a
    // lost or shifted chunk would show.
    for (int i = 0; i < 5000; ++i) data += static_cast<char>('A' + i % 23);
    std::FILE* in = Text(data);
    std::FILE* copy = std::tmpfile();
    UpdaterStreamFile(open, in, copy, OpStreamEnd);
    std::rewind(copy);
    std::string back(6000, '\0');
    back.resize(std::fread(back.data(), 1, back.size(), copy));
    EXPECT_EQ(back, data);
    // Chunks of 62 bytes behind the op and the count.
    const auto& first = Record().writes[Record().writes.size() - 82];
    EXPECT_EQ(first[PayloadCount], 62);
    EXPECT_EQ(std::memcmp(first.data() + 2, data.data(), 62), 0);

    // A device that stops answering ends the stream within its waits.
    faulty->silent = true;
    ASSERT_TRUE(open.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    std::rewind(in);
    const int64_t start = link->NowMs();
    UpdaterStreamFile(open, in, copy, OpStreamEnd);
    // The bound is a single reply wait: the stream must give up at the first missing reply.
    EXPECT_LE(link->NowMs() - start, 1000);
    std::fclose(in);
    std::fclose(copy);
}

}  // namespace
}  // namespace qelo::updater::testing
