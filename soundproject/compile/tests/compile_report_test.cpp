// The compile report, its name, the checker's log line and the chip model name of an image.
#include <gtest/gtest.h>

#include <algorithm>

#include "imagetools/builder/image_builder.h"
#include "platform/testsupport/run_program.h"
#include "soundproject/compile/compile_report.h"
#include "soundproject/compile/dat_device_name.h"
#include "soundproject/compile/tests/text_fixture.h"

namespace {

using qelo::support::ReadText;
using qelo::support::TempDir;
using qelo::support::WriteText;

const std::string kEquals(80, '=');
const std::string kTitle =
    "=                KOVRA Inc Qelo DAT Setup File Ver: 2.0.0                      =";

class CompileReportTest : public ::testing::Test {
  protected:
    int Write(const CheckSumAnswer& answer, const std::string& table = "") {
        return WriteCompileReport(Report(), table.empty() ? dir_ / "Table.txt" : table, "Qelo3K10",
                                  "/u/song.dat", [&] {
                                      ++queries_;
                                      return answer;
                                  });
    }
    std::string Report() const { return dir_ / "song.log"; }
    TempDir dir_;
    int queries_ = 0;
};

TEST_F(CompileReportTest, HeaderCheckSumAndTableByteForByte) {
    // The table's last line without a line end, and a lone LF: copied as they are.
    const std::string table = "[Source]\r\nline\nlast";
    ASSERT_TRUE(WriteText(dir_ / "Table.txt", table));
    ASSERT_EQ(Write({true, "1A2B"}), ReportOk);
    EXPECT_EQ(kTitle.size(), 80u);
    EXPECT_EQ(ReadText(Report()), CrLfLines({kEquals, kTitle, kEquals, "Device      : Qelo3K10",
                                             "Output File : /u/song.dat", "Check Sum   : 1A2B"}) +
                                      table);
    EXPECT_EQ(queries_, 1);
}

TEST_F(CompileReportTest, Failures) {
    ASSERT_TRUE(WriteText(dir_ / "Table.txt", "table\r\n"));
    // No check sum: the report ends with its label, without a line end.
    EXPECT_EQ(Write({false, "Check Sum Failed!"}), ReportNoCheckSum);
    EXPECT_EQ(LinesOf(ReadText(Report())).back(), "Check Sum   : ");
    EXPECT_NE(ReadText(Report()).back(), '\n');
    // A failure text of four characters is still a failure.
    EXPECT_EQ(Write({false, "Fail"}), ReportNoCheckSum);
    // No table: the report stays empty and the checker is not asked.
    queries_ = 0;
    EXPECT_EQ(Write({true, "1A2B"}, dir_ / "none.txt"), ReportTableError);
    EXPECT_EQ(ReadText(Report()), "");
    EXPECT_EQ(queries_, 0);
    EXPECT_EQ(WriteCompileReport(dir_ / "no/song.log", dir_ / "Table.txt", "", "",
                                 [] {
                                     return CheckSumAnswer{true, "0000"};
                                 }),
              ReportOpenError);
    EXPECT_EQ(WriteCompileReport("/dev/full", dir_ / "Table.txt", "", "",
                                 [] {
                                     return CheckSumAnswer{true, "0000"};
                                 }),
              ReportWriteError);
}

TEST(CompileReportName, BesideTheImageNeverTheImage) {
    struct Case {
        const char* image;
        const char* report;
    } cases[] = {
        {"/u/song.dat", "/u/song.log"},
        {"/u/song.DAT", "/u/song.log"},
        {"/u/a.b.bin", "/u/a.b.log"},
        {"/u/song", "/u/song.log"},                  // no extension: the name is not cut
        {"/u/my.folder/so", "/u/my.folder/so.log"},  // nor is the folder
        {"/u/x.log", "/u/x.log.log"},                // the image keeps its name
        {"/u/song.da", "/u/song.da.log"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReportFileName(c.image), c.report) << c.image;
}

TEST(CheckerLog, CheckSumLine) {
    struct Case {
        const char* log;
        std::optional<std::string> sum;
    } cases[] = {
        {"Header...\nCheck Sum: [0A1F] Verify OK.\n", "0A1F"},
        {"Check Sum: [BEEF] Verify OK.\nCheck Sum: [0000] Verify OK.\n", "BEEF"},
        {"Check Sum: [12", std::nullopt},
        {"Check Sum: [1234", "1234"},
        {"checksum: [1234] Verify OK.", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckSumOfLog(c.log), c.sum) << c.log;
}

TEST(ImageModelName, FirstFamilyWordAndTagOrder) {
    struct Case {
        std::string headerText;
        const char* model;
    } cases[] = {
        {"Qelo3k10 Key Single program", "Qelo3K10"},
        {"Qelo3k21", "Qelo3K21"},
        {"Qelo3k42", "Qelo3K42"},
        {"xx Qelo10", "Qelo10"},
        {"Qelo1004", "Qelo10"},  // six characters compared
        {"Qelo21", "Qelo21"},
        {"Qelo42", "Qelo42"},
        {"Qelo85", "Qelo85"},
        {"Qelo341", "Qelo341"},
        {"Qelo170", ""},
        {"Qelo3K10", ""},                        // an upper-case K is no tag
        {"QeloSound for Qelo10", ""},            // only the first family word counts
        {std::string("ab\0Qelo10", 9), ""},      // the text ends at its first zero byte
        {std::string(520, 'x') + "Qelo10", ""},  // beyond the 512 bytes read
        {std::string(506, 'x') + "Qelo10", "Qelo10"},
        {"qelo10", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(32 + c.headerText.size(), 0);
        std::copy(c.headerText.begin(), c.headerText.end(), bytes.begin() + 32);
        ASSERT_TRUE(qelo::support::WriteFileBytes(dir / "a.dat", bytes));
        EXPECT_EQ(ReadDatDeviceName(dir / "a.dat"), c.model) << c.headerText.substr(0, 40);
    }
    // Files too short, or none.
    ASSERT_TRUE(qelo::support::WriteFileBytes(dir / "short.dat", std::vector<uint8_t>(20, 'Q')));
    EXPECT_EQ(ReadDatDeviceName(dir / "short.dat"), "");
    EXPECT_EQ(ReadDatDeviceName(dir / "none.dat"), "");
}

}  // namespace
