// The driver module's two routines that no operation runs: the file compare and the write test
// on two blank bytes.
#include "writer/tool/spare_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imagetools/builder/image_builder.h"
#include "imagetools/testsupport/image_fixture.h"
#include "platform/testsupport/run_program.h"
#include "writer/testsupport/sim_fixture.h"

namespace qelo::writer::testing {
namespace {

TEST(CompareFilesTest, LogsTheFirstDifferencesAndGivesTheRatio) {
    const support::TempDir dir;
    std::vector<uint8_t> a(3000), b;
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i);
    b = a;
    // Offsets 100, 150 and so on up to 1550, so the differences lie on both sides of the 1024-byte
    // chunk border and the count has to carry over it. The XOR changes each of these bytes.
    for (int i = 0; i < 30; ++i) b[100 + 50 * static_cast<size_t>(i)] ^= 0x0F;
    support::WriteFileBytes(dir / "a", a);
    support::WriteFileBytes(dir / "b", b);
    support::OutputCapture log;
    float ratio = 0;
    int errors = 0;
    ASSERT_TRUE(CompareFiles((dir / "a").c_str(), (dir / "b").c_str(), 0, 2999, log.file(),
                             ratio, errors));
    EXPECT_EQ(errors, 30);
    // 2970 of 3000 bytes agree.
    EXPECT_FLOAT_EQ(ratio, 99.0f);
    const std::string text = log.Text();
    // Offset 100 is 0x64 and holds 0x64; 0x64 ^ 0x0F is 0x6B.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Error #01 at 000064 [64] --> [6B].\n");
    EXPECT_NE(text.find("Error #24 at "), std::string::npos);
    EXPECT_EQ(text.find("Error #25"), std::string::npos);
    // Taken to the end of the log, so nothing may follow the message although six more differences
    // are counted.
    EXPECT_EQ(text.substr(text.rfind("\nThere")),
              "\nThere are more than 24 errors .... (Stoping log).\n");

    // Against blank bytes, over a range that starts inside the file; a short file ends it.
    std::vector<uint8_t> blank(2000, 0xFF);
    blank[1500] = 0x00;
    support::WriteFileBytes(dir / "c", blank);
    support::OutputCapture quiet;
    // The log gives the offset in the file, not in the range: 1500 is 0x5DC, though it is byte 476
    // of this range.
    ASSERT_TRUE(CompareFiles(nullptr, (dir / "c").c_str(), 1024, 1999, quiet.file(), ratio,
                             errors));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(quiet.Text(), "Error #01 at 0005DC [FF] --> [00].\n");
    ASSERT_TRUE(CompareFiles(nullptr, (dir / "c").c_str(), 0, 4095, quiet.file(), ratio, errors));
    EXPECT_EQ(errors, 0);  // the chunk from 1024 on is short: the compare ends before it

    support::OutputCapture missing;
    // A path that cannot be opened is an error; only a null pointer stands for blank bytes.
    EXPECT_FALSE(CompareFiles((dir / "none").c_str(), (dir / "c").c_str(), 0, 9, missing.file(),
                              ratio, errors));
    EXPECT_EQ(missing.Text(), "File open error for compare.\n\n");
}

class BlankWriteTestTest : public support::SimWriterTest {};

TEST_F(BlankWriteTestTest, WritesTheFirstAndLastBlankByte) {
    options.chip = "Qelo3k10";
    ASSERT_TRUE(Start());
    SelectInserted();
    std::vector<uint8_t> copy(0x100, 0x00);
    // 0x20 is blank in the copy but not in the chip. The routine must pass over it, as the last
    // blank byte is 0xE0; programming 0x20 instead would show in the output below.
    copy[0x10] = copy[0x20] = copy[0xE0] = 0xFF;
    for (uint8_t& b : device->Chip()) b = 0x00;
    device->Chip()[0x10] = device->Chip()[0xE0] = 0xFF;
    support::FilePtr file(std::tmpfile(), &std::fclose);
    // Leaves the position at the end of the file. BlankWriteTest seeks before it reads, which
    // stdio also requires between writing and reading one stream.
    std::fwrite(copy.data(), 1, copy.size(), file.get());
    EXPECT_TRUE(BlankWriteTest(*commands, file.get(), 0, 0xFF, output.file()));
    // The search line prints addresses in upper case, the write lines in lower case, so 0000E0 and
    // 0000e0 are the same byte.
    EXPECT_EQ(output.Text(),
              "\n     Find two loaction for write test <000010>,<0000E0>\n"
              "     Write to 000010 with 55h,and read back value is 55h\n"
              "     Write to 0000e0 with AAh,and read back value is AAh\n");
    EXPECT_EQ(device->Chip()[0x10], 0x55);
    EXPECT_EQ(device->Chip()[0xE0], 0xAA);

    // One blank byte is not two.
    const size_t before = output.Text().size();
    // Only 0x20 is blank within 0x18..0x30, so the first and last blank byte coincide and the
    // routine returns before it writes to the chip.
    EXPECT_FALSE(BlankWriteTest(*commands, file.get(), 0x18, 0x30, output.file()));
    EXPECT_EQ(output.Text().substr(before),
              "\n     Cannot find two blank address for program test.");
}

}  // namespace
}  // namespace qelo::writer::testing
