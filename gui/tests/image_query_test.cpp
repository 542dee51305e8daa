// The chip model name and the check-sum query of a finished image, with a fake checker.
#include <filesystem>

#include "gui/tests/fixture.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"

namespace {

namespace fs = std::filesystem;

class ImageQueryTest : public WorkbenchTest {
  protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        WriteFile("setup.ini",
                  "[System]\nSysChk=0\nLanguage=Test.ini\n"
                  "[Y1]\nSymbol=Q3K10\nSize=32768\nVout=3\nCout=1\nPack=3\n");
        WriteFile("bin/1x1/1x1.ini", "[Global]\nOffset=600\nMaxSec=4\n");
        WriteFile("temp/.keep", "");
        WriteFile("song.dat", "not read by the fake checker");
    }
    // A checker that records its arguments, writes log to its log file and exits with code.
    void FakeChecker(const std::string& log, int code) {
        WriteScript("bin/qelchk", "printf '<%s>' \"$@\" > \"$0.args\"\nprintf '" + log +
                                      "' >> \"$3\"\nexit " + std::to_string(code));
    }
    std::string Image() const { return folder_ + "song.dat"; }
};

TEST_F(ImageQueryTest, CheckSumFromTheCheckersLog) {
    StartWorkbench();
    FakeChecker("Header\\nCheck Sum: [0A1F] Verify OK.\\n", 0);
    // The log of an earlier query must not be read again.
    WriteFile("temp/temp.csm", "Check Sum: [FFFF] Verify OK.\r\n");
    const CheckSumAnswer a = Form1->GetDatCheckSum(Image(), "008000");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "0A1F");
    EXPECT_EQ(ReadFile("bin/qelchk.args"),
              "<" + Image() + "><008000><" + folder_ + "temp/temp.csm>");
    EXPECT_EQ(ReadFile("temp/temp.csm"), "Header\nCheck Sum: [0A1F] Verify OK.\n");
}

TEST_F(ImageQueryTest, FailuresComeBackAsTheirMessages) {
    WriteFile("Language/Test.ini", "[Message]\nMsg025=Sum bad\n");
    StartWorkbench();
    struct Case {
        const char* log;
        int code;
        const char* text;
    } cases[] = {
        {"Check Sum: [0A1F] Verify Error.\\n", 251, "Sum bad"},  // mismatch, -5
        {"", 0, "DAT file load error!"},                         // no line
        {"Check Sum: [0A", 0, "DAT file load error!"},           // cut short
        {"Check Sum: [0A1F] Verify OK.\\n", 1, "Sum bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        FakeChecker(c.log, c.code);
        WriteFile("temp/temp.csm", "Check Sum: [FFFF] Verify OK.\r\n");
        const CheckSumAnswer a = Form1->GetDatCheckSum(Image(), "008000");
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text, c.text);
    }
    // No checker at all.
    fs::remove(folder_ + "bin/qelchk");
    EXPECT_EQ(Form1->GetDatCheckSum(Image(), "008000").text, "Sum bad");
    // A log that cannot be emptied: the checker is not run.
    FakeChecker("Check Sum: [0A1F] Verify OK.\\n", 0);
    fs::remove(folder_ + "temp/temp.csm");
    fs::remove(folder_ + "bin/qelchk.args");
    fs::create_directory(folder_ + "temp/temp.csm");
    EXPECT_EQ(Form1->GetDatCheckSum(Image(), "008000").text, "DAT file load error!");
    EXPECT_FALSE(fs::exists(folder_ + "bin/qelchk.args"));
    EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(ImageQueryTest, MissingTempFolderIsMadeAgain) {
    StartWorkbench();
    FakeChecker("Check Sum: [BEEF] Verify OK.\\n", 0);
    fs::remove_all(folder_ + "temp");
    const CheckSumAnswer a = Form1->GetDatCheckSum(Image(), "008000");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "BEEF");
}

TEST_F(ImageQueryTest, ModelNameOfAnImage) {
    StartWorkbench();
    WriteFile("a.dat", std::string(32, '\0') + "Qelo3k42 Key Single program");
    EXPECT_EQ(Form1->ReadDatDeviceName(folder_ + "a.dat"), "Qelo3K42");
    EXPECT_EQ(Form1->ReadDatDeviceName(folder_ + "none.dat"), "");
}

// While a tool runs the main window cannot be closed; afterwards it can.
TEST_F(ImageQueryTest, WindowStaysOpenWhileAToolRuns) {
    StartWorkbench();
    ASSERT_TRUE(Form1->isVisible());
    ToolGate gate(folder_ + "bin/qelchk.gate");
    WriteScript("bin/qelchk", gate.Hold() + "; printf 'Check Sum: [0A1F] Verify OK.' >> \"$3\"");
    bool closed = true;
    gate.DuringRun([&] { closed = Form1->close(); });
    EXPECT_TRUE(Form1->GetDatCheckSum(Image(), "008000").ok);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(Form1->close());
}

}  // namespace
