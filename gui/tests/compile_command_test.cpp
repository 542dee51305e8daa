// The Compile button with fake tools: the questions before a compile, the five steps in order,
// the exact command lines, and what each failure leaves behind.
#include <QTabBar>
#include <algorithm>
#include <filesystem>

#include "gui/tests/fixture.h"
#include "gui/tests/real_input.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// Runs the real Compile handler against shell scripts in place of the three tools. A test changes
// the files that steer the scripts, queues the save dialog's choice and the answers to the boxes,
// clicks, and then reads what the desktop recorded and what lies in the folder.
class CompileCommandTest : public WorkbenchTest {
  protected:
    // The setup file has to exist before the workbench starts, and the grids can be filled only
    // afterwards. Sounds made by the start are dropped, so that a test sees only those of its own
    // compile.
    void SetUp() override {
        WorkbenchTest::SetUp();
        // Q3K10 comes first and is the device of the tests that choose none. Its size, 32768, is
        // 0x8000, which returns as 008000 on the check tool's command line.
        WriteFile("setup.ini",
                  "[System]\nSysChk=0\n"
                  "[Y1]\nSymbol=Q3K10\nSize=32768\nVout=3\nCout=1\nPack=3\n"
                  "[Z5]\nSymbol=Q170\nSize=524288\nVout=1\nCout=1\nPack=17\n"
                  "[Z6]\nSymbol=Q341\nSize=1048576\nVout=6\nCout=1\nPack=63\n");
        WriteFile("temp/.keep", "");
        MakeTools();
        StartWorkbench();
        desktop_.sounds.clear();
        FillProject();
    }

    // The mode files, and fake tools that record their arguments, run their .run part and exit
    // with their .exit code (0 without one).
    void MakeTools() {
        // Written anew on each call, because some failure cases replace 1x1.ini with a broken one.
        for (const char* mode : {"1x1", "5x1", "6x1"})
            WriteFile(std::string("bin/") + mode + "/" + mode + ".ini",
                      "[Global]\nOffset=600\nMaxSec=4\n");
        // Without the old .args files Ran() tells of the coming compile alone, and without the old
        // .exit files each tool succeeds again.
        for (const char* tool : {"pakvox", "qelgen", "qelchk"}) {
            fs::remove(folder_ + "bin/" + tool + ".args");
            fs::remove(folder_ + "bin/" + tool + ".exit");
            // Each run adds one line to .args with every argument in angle brackets. The .run part
            // is sourced, not started, so it sees the tool's own $1, $2 and $3; it runs before the
            // exit code is taken, so a tool can write its output and still fail.
            WriteScript(std::string("bin/") + tool,
                        "printf '<%s>' \"$@\" >> \"$0.args\"; echo >> \"$0.args\"\n"
                        "[ -f \"$0.run\" ] && . \"$0.run\"\n"
                        "exit $(cat \"$0.exit\" 2>/dev/null || echo 0)");
        }
        // The linker takes the image's path from the %OutFile@ line of the link script, which ends
        // in CR LF, hence the \r in the pattern. It appends to its log, so a log left from an
        // earlier run would show.
        WriteFile("bin/qelgen.run",
                  "out=$(sed -n 's/^%OutFile@=\"\\(.*\\)\"\\r$/\\1/p' \"$1\")\n"
                  "printf 'new image' > \"$out\"; echo run >> \"$2\"\n");
        // The four digits between the brackets are what the report has to show as the check sum.
        WriteFile("bin/qelchk.run", "printf 'Check Sum: [ABCD] Verify OK.\\n' >> \"$3\"\n");
    }

    // A PCM wave and a mute in group 1; the grids filled as the project editor lays them out.
    void FillProject() {
        // The last two columns hold the sound's path and its id; a mute has "*Mute250" where a
        // wave has its path.
        const std::vector<std::vector<std::string>> rows = {
            {"a.wav", "8000", "100", "8-bit PCM", "", folder_ + "a.wav", "I0001"},
            {"Mute: 250 mS", "--", "0", "Mute", "", "*Mute250", "I0002"}};
        for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 7; ++c)
                Form1->SG_FileList->SetCell(c, static_cast<int>(r + 1), rows[r][c]);
        // Two items without a separator, each a five-character id and one more digit: I0001 with
        // 1, then I0002 with 0.
        Form1->SG_GrpList->SetCell(5, 1, "I00011I00020");
        // Makes the estimate that enables the Compile button; Compile() asserts that it is
        // enabled.
        Form1->UpdateMemoryUsage(nullptr);
    }

    // The project is filled in after the choice, so the sounds are present and measured for the
    // new chip whatever the choice did to the grids.
    void ChooseDevice(const std::string& symbol) {
        Form1->CB_Device->Choose(Form1->CB_Device->ItemsIndexOf(symbol));
        FillProject();
    }
    void ChooseOutput(const std::string& vout) {
        Form1->CB_VoutSel->SetItemIndex(Form1->CB_VoutSel->ItemsIndexOf(vout));
    }

    std::string Image() const { return folder_ + "out/song.dat"; }
    // Clicks Compile and chooses the image in the save dialog.
    void Compile(const std::string& image) {
        // Queued before the click, because the dialog, the tools and the result box all come
        // within Click(). The ASSERT leaves only this helper when it fails; the calling test goes
        // on.
        desktop_.choices.push_back({image});
        ASSERT_TRUE(Form1->BT_Compile->Enabled());
        Form1->BT_Compile->Click();
    }
    void Compile() {
        fs::create_directories(folder_ + "out");
        Compile(Image());
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> c;
        for (const auto& b : desktop_.boxes) c.push_back(b.caption);
        return c;
    }
    // The script makes its .args file as soon as it starts, so a tool that fails counts as run and
    // a tool that is missing does not.
    bool Ran(const char* tool) const { return fs::exists(folder_ + "bin/" + tool + ".args"); }
    void ExpectControlsEnabled() const {
        EXPECT_TRUE(Form1->BT_Compile->Enabled());
        EXPECT_TRUE(Form1->PC_PageSelect->Enabled());
    }
};

TEST_F(CompileCommandTest, SuccessRunsTheToolsWithTheirCommandLinesAndShowsNoBox) {
    WriteFile("temp/QelGen.log", "older run\n");
    // The debug switch shows each command line exactly, in a box of its own.
    DebugMode = true;
    // Starts true and stays false after the first box that finds a control enabled. The check for
    // exactly three boxes below ensures that the handler was called at all.
    bool disabledDuringRuns = true;
    desktop_.onMessageBox = [&](const vcl::MessageBoxRequest&) {
        disabledDuringRuns &= !Form1->BT_Compile->Enabled() && !Form1->PC_PageSelect->Enabled();
    };
    Compile();
    const std::string q = "\"" + folder_;
    ASSERT_EQ(Captions(), (std::vector<std::string>{"Thread!", "Thread!", "Thread!"}));
    // The command lines are compared to the last character: the first and the third end in a
    // space, the second in +w.
    EXPECT_EQ(desktop_.boxes[0].text,
              q + "bin/pakvox\" " + q + "temp/Script.txt\" " + q + "temp/Script.pvx\" ");
    EXPECT_EQ(desktop_.boxes[1].text,
              q + "bin/qelgen\" " + q + "temp/result.lns\" " + q + "temp/QelGen.log\" +w");
    EXPECT_EQ(desktop_.boxes[2].text,
              q + "bin/qelchk\" \"" + Image() + "\" 008000 " + q + "temp/temp.csm\" ");
    EXPECT_TRUE(disabledDuringRuns);
    EXPECT_EQ(desktop_.sounds, (std::vector<std::string>{"SYSTEMDEFAULT"}));
    ExpectControlsEnabled();

    EXPECT_EQ(ReadFile("temp/QelGen.log"), "run\n");  // deleted before the linker ran
    EXPECT_EQ(ReadFile("out/song.dat"), "new image");
    const std::string report = ReadFile("out/song.log");
    EXPECT_NE(report.find("\r\nDevice      : Q3K10\r\nOutput File : " + Image() +
                          "\r\nCheck Sum   : ABCD\r\n[Source]"),
              std::string::npos);
    // The report has to end with the whole table. If it were shorter than the table, the unsigned
    // difference would wrap and substr would throw, which fails the test too.
    EXPECT_EQ(report.substr(report.size() - ReadFile("temp/Table.txt").size()),
              ReadFile("temp/Table.txt"));
    EXPECT_NE(ReadFile("temp/result.lns").find("%OutFile@=\"" + Image() + "\"\r\n"),
              std::string::npos);
    // at() throws when no dialog was shown, where [] would read past the end.
    const auto& dialog = desktop_.dialogs.at(0);
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.defaultExt, ".dat");
    EXPECT_EQ(dialog.filter, "DAT file(*.dat)|*.dat");
}

// Every failure shows one box and the error sound; the user's older file of the chosen name is
// deleted only once the linker has started to replace it.
TEST_F(CompileCommandTest, FailuresOfEachStep) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // written before the compile
        const char* missingTool;
        std::vector<std::string> ran;
        bool imageKept;
    };
    // The exit codes are the low byte of negative results: 252 is -4 and 251 is -5. The older
    // image survives each failure before the link step. From there on it is gone, even when the
    // linker is missing. The fake linker writes its new image before it exits with 252, so the
    // last two image checks also show that a failed compile removes what the linker wrote.
    const Case cases[] = {
        {"script: no Offset", {{"bin/1x1/1x1.ini", "[Global]\nMaxSec=4\n"}}, nullptr, {}, true},
        {"pakvox exits with 1", {{"bin/pakvox.exit", "1"}}, nullptr, {"pakvox"}, true},
        {"link script: an Offset with a prefix",
         {{"bin/1x1/1x1.ini", "[Global]\nOffset=0x600\nMaxSec=4\n"}},
         nullptr,
         {"pakvox"},
         true},
        {"qelgen exits with -4",
         {{"bin/qelgen.exit", "252"}},
         nullptr,
         {"pakvox", "qelgen"},
         false},
        {"qelgen missing", {}, "qelgen", {"pakvox"}, false},
        {"qelchk finds a mismatch",
         {{"bin/qelchk.exit", "251"}},
         nullptr,
         {"pakvox", "qelgen", "qelchk"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the case's own files, which it would otherwise overwrite or delete;
        // it also brings back a tool that the case before removed.
        MakeTools();
        desktop_.boxes.clear();
        desktop_.sounds.clear();
        WriteFile("out/song.dat", "older image");
        WriteFile("temp/result.lns", "older script");
        for (const auto& [file, content] : c.files) WriteFile(file, content);
        if (c.missingTool) fs::remove(folder_ + "bin/" + c.missingTool);
        // Answers the overwrite question, which is the "Warning!" box that precedes the error.
        desktop_.answers = {vcl::IDYES};
        Compile();
        EXPECT_EQ(Captions(), (std::vector<std::string>{"Warning!", "Error!"}));
        EXPECT_EQ(desktop_.boxes.back().text, "Compile failed!");
        EXPECT_EQ(desktop_.boxes.back().flags, vcl::MB_OK | vcl::MB_ICONERROR);
        EXPECT_EQ(desktop_.sounds, (std::vector<std::string>{"SYSTEMHAND"}));
        for (const char* tool : {"pakvox", "qelgen", "qelchk"})
            EXPECT_EQ(Ran(tool), std::count(c.ran.begin(), c.ran.end(), tool) > 0) << tool;
        EXPECT_EQ(fs::exists(Image()), c.imageKept);
        if (c.imageKept) {
            EXPECT_EQ(ReadFile("out/song.dat"), "older image");
        }
        // A failing pakvox stops the compile before the link script is written.
        if (c.files.size() == 1 && c.files[0].first == "bin/pakvox.exit") {
            EXPECT_EQ(ReadFile("temp/result.lns"), "older script");
        }
        ExpectControlsEnabled();
    }
}

TEST_F(CompileCommandTest, ReportEndsAtItsLabelWhenTheSumIsNotConfirmed) {
    // The fake tool still prints "Verify OK" with a sum, so it is the exit code that keeps the sum
    // out of the report.
    WriteFile("bin/qelchk.exit", "251");
    Compile();
    const std::string report = ReadFile("out/song.log");
    // The label with its line break is 16 characters long; nothing may follow it, neither the sum
    // nor the source list and the table.
    EXPECT_EQ(report.substr(report.size() - 16), "\r\nCheck Sum   : ");
}

TEST_F(CompileCommandTest, NoSoundsInAnyGroup) {
    Form1->SG_GrpList->SetCell(5, 1, "");
    Form1->BT_Compile->Click();
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].text, "No file has been assigned to any voice group!");
    EXPECT_EQ(desktop_.boxes[0].caption, "Warning!");
    EXPECT_EQ(desktop_.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONINFORMATION);
    EXPECT_TRUE(desktop_.dialogs.empty());
    EXPECT_TRUE(desktop_.sounds.empty());
    ExpectControlsEnabled();
}

TEST_F(CompileCommandTest, VolumeWarningBeforeTheSaveDialog) {
    const std::string msg027 =
        "Using this volume level means large speaker current, please follow the precaustions "
        "below to avoid system hang-up: ";
    const std::string msg028 =
        "* The 0.1uF power decoupling capacitor must be connected directly to the VDD and VSS "
        "pins.";
    // \xCE\xA9 is the ohm sign in UTF-8. A hex escape takes in every hex digit that follows, so
    // the character after it must not be one.
    const std::string msg029 =
        "* Use 16\xCE\xA9 speaker, or add a 10\xCE\xA9 resistor in series to a 8\xCE\xA9 speaker.";
    const std::string msg030 =
        "* The two 0.1uF power decoupling capacitors connected between VDD to VSS and VDDA to "
        "VSSA must be directly to the chip pins.";
    struct Case {
        const char* device;
        const char* vout;
        std::string warning;  // empty: none
    } cases[] = {
        {"Q3K10", "COUT[DAC]", ""},
        {"Q3K10", "VOUT[PWM] - Level 1", ""},
        {"Q3K10", "VOUT[PWM] - Level 2", msg027 + "\n" + msg028 + "\n" + msg029},
        {"Q170", "VOUT[PWM] - Level 1", ""},
        {"Q341", "VOUT[PWM] - Level 1", ""},
        {"Q341", "VOUT[PWM] - Level 2", msg027 + "\n" + msg030},
        {"Q341", "VOUT[PWM] - Level 6", msg027 + "\n" + msg030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.vout);
        desktop_.boxes.clear();
        desktop_.dialogs.clear();
        ChooseDevice(c.device);
        ChooseOutput(c.vout);
        // The dialog is cancelled: the warning came first all the same, and nothing follows.
        Form1->BT_Compile->Click();
        EXPECT_EQ(desktop_.dialogs.size(), 1u);
        if (c.warning.empty()) {
            EXPECT_TRUE(desktop_.boxes.empty());
            continue;
        }
        ASSERT_EQ(desktop_.boxes.size(), 1u);
        EXPECT_EQ(desktop_.boxes[0].text, c.warning);
        EXPECT_EQ(desktop_.boxes[0].caption, "Warning!");
        EXPECT_EQ(desktop_.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONINFORMATION);
    }
    EXPECT_FALSE(Ran("pakvox"));
    EXPECT_TRUE(desktop_.sounds.empty());
    ExpectControlsEnabled();
}

TEST_F(CompileCommandTest, OverwriteQuestion) {
    WriteFile("out/song.dat", "older image");
    Compile();  // unscripted: No
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].text,
              "File\"" + Image() + "\"already exist. Do you want to replace it?");
    EXPECT_EQ(desktop_.boxes[0].flags, vcl::MB_YESNO | vcl::MB_ICONINFORMATION);
    EXPECT_EQ(ReadFile("out/song.dat"), "older image");
    EXPECT_FALSE(Ran("pakvox"));
    ExpectControlsEnabled();

    desktop_.answers = {vcl::IDYES};
    Compile();
    EXPECT_EQ(ReadFile("out/song.dat"), "new image");
    // One sound for both attempts: the refused one made none.
    EXPECT_EQ(desktop_.sounds, (std::vector<std::string>{"SYSTEMDEFAULT"}));
}

TEST_F(CompileCommandTest, PathsThatWouldBreakTheScriptAreRefused) {
    // Both characters are legal in a Linux file name but would end the quoted path or its line in
    // a script. The refusal comes after the dialog and before the first script is written.
    for (const std::string name : {"so\"ng.dat", "so\nng.dat"}) {
        desktop_.boxes.clear();
        Compile(folder_ + name);
        ASSERT_EQ(desktop_.boxes.size(), 1u);
        EXPECT_EQ(desktop_.boxes[0].caption, "Error!");
        EXPECT_NE(desktop_.boxes[0].text.find("double quote or a control character"),
                  std::string::npos);
    }
    EXPECT_FALSE(Ran("pakvox"));
    EXPECT_FALSE(fs::exists(folder_ + "temp/Script.txt"));
    ExpectControlsEnabled();
}

TEST_F(CompileCommandTest, ControlsComeBackAfterAnException) {
    // Only the volume warning throws. The box that reports the exception has another caption;
    // without this condition it would throw again.
    desktop_.onMessageBox = [](const vcl::MessageBoxRequest& r) {
        if (r.caption == "Warning!") throw std::runtime_error("boom");
    };
    // Level 3 on Q3K10 brings the volume warning, the first box of this compile.
    ChooseOutput("VOUT[PWM] - Level 3");
    Form1->BT_Compile->Click();
    ASSERT_EQ(desktop_.boxes.size(), 1u);  // the exception box
    EXPECT_EQ(desktop_.boxes[0].text, "boom");
    ExpectControlsEnabled();
}

// While another tool runs (a check-sum query of the Writer page, say) Compile does nothing and
// the memory estimate does not enable it; the run's result stays its own.
TEST_F(CompileCommandTest, NothingHappensWhileAToolRuns) {
    // Holds the fake check tool in the middle of its run while the code given to DuringRun acts on
    // the form.
    ToolGate gate(folder_ + "bin/qelchk.gate");
    WriteFile("bin/qelchk.run",
              gate.Hold() + "; printf 'Check Sum: [0A1F] Verify OK.' >> \"$3\"\n");
    WriteFile("song.dat", "");
    // Starts true, so the test also fails if the code below never runs.
    bool buttonEnabledAfterEstimate = true;
    gate.DuringRun([&] {
        // With an image to choose, a compile that wrongly went ahead would get past the dialog and
        // leave its traces. The handler is called directly, so its own check is tested whatever
        // the state of the button.
        desktop_.choices.push_back({Image()});
        Form1->BT_CompileClick(Form1->BT_Compile);
        Form1->UpdateMemoryUsage(nullptr);
        buttonEnabledAfterEstimate = Form1->BT_Compile->Enabled();
    });
    const CheckSumAnswer sum = Form1->GetDatCheckSum(folder_ + "song.dat", "008000");
    EXPECT_TRUE(sum.ok);
    EXPECT_EQ(sum.text, "0A1F");
    EXPECT_FALSE(buttonEnabledAfterEstimate);
    EXPECT_TRUE(desktop_.boxes.empty());
    EXPECT_TRUE(desktop_.dialogs.empty());
    EXPECT_FALSE(Ran("pakvox"));
    EXPECT_TRUE(Form1->PC_PageSelect->Enabled());
    // The estimate made during the run left the button greyed; one made after it enables it.
    Form1->UpdateMemoryUsage(nullptr);
    EXPECT_TRUE(Form1->BT_Compile->Enabled());
}

// Compile is greyed while a writer tool runs, whether or not an estimate is made meanwhile, and
// the end of the run brings the last estimate back with no further change: here the user changes
// the compression format during a Blank Check, then compiles.
TEST_F(CompileCommandTest, AWriterRunGreysCompileUntilItEnds) {
    ToolGate gate(folder_ + "bin/qel3kwriter.gate");
    WriteScript("bin/qel3kwriter", gate.Hold());
    QTabBar* pages = Form1->PC_PageSelect->tabBar();
    // Each click comes 2 s after the one before, so that no two of them count as a double click.
    int time = 100000;
    ClickAt(pages, pages->tabRect(1).center(), time += 2000);
    ASSERT_EQ(Form1->PC_PageSelect->ActivePage(), Form1->Writer);
    std::vector<bool> enabledDuring;
    std::string format;
    gate.DuringRun([&] {
        // Taken before any change, so it shows the greying by the run itself; the second value,
        // after the new format, shows that the estimate does not undo it.
        enabledDuring.push_back(Form1->BT_Compile->Enabled());
        ClickAt(pages, pages->tabRect(0).center(), time += 2000);
        // The list opens under the click; the keys pick the next format in it.
        ClickAt(Form1->CB_ComFmt, QPoint(20, 10), time += 2000);
        KeyAt(Form1, Qt::Key_Down);
        KeyAt(Form1, Qt::Key_Return);
        format = Form1->CB_ComFmt->Text();
        enabledDuring.push_back(Form1->BT_Compile->Enabled());
    });
    ClickAt(Form1->B_BlankCheck, QPoint(20, 20), time += 2000);
    EXPECT_EQ(Form1->L_Status->Caption(), "Blank Check Finish!");
    EXPECT_EQ(format, "5-bit u-Law");
    // Comparing the whole list also fails when the gate's code did not run, since the list would
    // then be empty.
    EXPECT_EQ(enabledDuring, (std::vector<bool>{false, false}));
    ASSERT_EQ(Form1->PC_PageSelect->ActivePage(), Form1->Compile);
    EXPECT_TRUE(Form1->BT_Compile->Enabled());
    // No choice is queued, so the dialog is cancelled; that it opens is enough to show that
    // Compile works again.
    ClickAt(Form1->BT_Compile, QPoint(20, 12), time += 2000);
    ASSERT_EQ(desktop_.dialogs.size(), 1u);
    EXPECT_TRUE(desktop_.dialogs[0].save);
    EXPECT_EQ(desktop_.dialogs[0].filter, "DAT file(*.dat)|*.dat");
}

}  // namespace
