/*
 * Clicks through the writer page of the real main form with shell scripts in place of the writer
 * and checker tools, and checks what the page shows and what the tools were given. A test writes
 * the setup and language files first, then starts the form, queues the answer for the file dialog
 * and clicks. The click runs a script, whose exit code, set in a file beside it, decides the
 * page's messages. Results are read back from the form's controls, from the argument files the
 * scripts leave and from the boxes, dialogs and sounds that desktop_ records. A gate must be in
 * place before the click whose tool it holds; its callback runs while that tool waits.
 */
#include <QEvent>
#include <filesystem>

#include "gui/tests/fixture.h"
#include "gui/testsupport/manual_clock.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"

namespace {

// Fake tools: each records its arguments as <a><b>... in "<tool>.args" and exits with the code
// in "<tool>.code" (0 without one), after waiting at the gate "<tool>.gate" if the test has made
// one (a ToolGate).
constexpr const char* kFakeTool =
    "for a in \"$@\"; do printf '<%s>' \"$a\"; done > \"$0.args\"\n"
    "[ -p \"$0.gate\" ] && read _ < \"$0.gate\"\n"
    "exit \"$(cat \"$0.code\" 2>/dev/null || echo 0)\"";
// The checker fake also appends its verdict line to the log named by its third argument.
constexpr const char* kFakeChecker =
    "for a in \"$@\"; do printf '<%s>' \"$a\"; done > \"$0.args\"\n"
    "[ -p \"$0.gate\" ] && read _ < \"$0.gate\"\n"
    "printf 'Image check\\r\\nCheck Sum: [1A2B] Verify OK.\\r\\n' >> \"$3\"\n"
    "exit \"$(cat \"$0.code\" 2>/dev/null || echo 0)\"";

// The setup gives four devices in the order Q3K10, Q3K42, Q42, QZ5. Tests rely on that order for
// the bar's pace and on the symbols for choosing a device.
class WriterPageTest : public WorkbenchTest {
  protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // Z2 (Qelo21) has a model name but no entry; Z5 has an entry but no model name.
        WriteFile("setup.ini",
                  "[System]\nSysChk=0\n"
                  "[Y1]\nSymbol=Q3K10\nSize=10240\n"
                  "[Y3]\nSymbol=Q3K42\nSize=0xABCDEF0\n"
                  "[Z3]\nSymbol=Q42\nSize=43008\n"
                  "[Z5]\nSymbol=QZ5\nSize=4096\n");
        // One script serves both writers, since it derives the names of its argument, code and
        // gate files from its own path; the two tools therefore do not mix their records.
        WriteScript("bin/qel3kwriter", kFakeTool);
        WriteScript("bin/qelwriter", kFakeTool);
        WriteScript("bin/qelchk", kFakeChecker);
        // The checker script appends to a log in this folder, and the shell's >> creates a missing
        // file but not a missing folder.
        std::filesystem::create_directories(folder_ + "temp");
    }

    // Kept apart from SetUp so that a test can replace setup.ini or add a language file before the
    // form starts. A failed assertion here leaves only this helper; the test body goes on.
    void Start() {
        StartWorkbench();
        ASSERT_TRUE(Form1->isVisible());
        // Sounds made while starting are dropped, so later checks see just those of the test's own
        // clicks.
        desktop_.sounds.clear();
    }

    // An image whose header text names the chip by its tag; the 32-byte header comes first.
    std::string WriteImage(const std::string& name, const std::string& tag) {
        // Four letters and 28 NULs make the 32 header bytes. The NULs are built with a count
        // because a string literal converted to std::string would end at the first one.
        WriteFile(name, std::string("Qelo") + std::string(28, '\0') + "KOVRA " + tag +
                            " voice ROM" + std::string(1, '\0') + "DATA");
        return folder_ + name;
    }

    void SetCode(const std::string& tool, int code) {
        // A process's exit status is one byte, so a negative code is stored as its unsigned form:
        // -5 becomes 251 and -6 becomes 250. The file stays, so the code holds for later runs of
        // that tool until it is set again.
        WriteFile("bin/" + tool + ".code", std::to_string(code & 0xFF));
    }

    // Takes the Symbol of setup.ini, such as Q42, not the tag Qelo42 that stands in an image.
    void Choose(const std::string& symbol) {
        Form1->CB_Wrt_Device->Choose(Form1->CB_Wrt_Device->ItemsIndexOf(symbol));
    }

    void Load(const std::string& path) {
        // The answer must be queued before the click, because the dialog is opened and answered
        // inside it.
        desktop_.choices.push_back({path});
        Form1->B_LoadFile->Click();
    }

    // True after any earlier run in the same test, because the argument file stays. To ask about
    // one particular click, remove the file before it.
    bool Ran(const std::string& tool) const {
        return std::filesystem::exists(folder_ + "bin/" + tool + ".args");
    }

    // Returns a copy of the states at the moment of the call, so a gate callback can store it and
    // the test can compare it after the run has changed them again.
    std::vector<bool> WriterControlsEnabled() const {
        return {Form1->CB_Wrt_Device->Enabled(), Form1->B_LoadFile->Enabled(),
                Form1->B_BlankCheck->Enabled(), Form1->B_Program->Enabled(),
                Form1->B_Verify->Enabled()};
    }
    const std::vector<bool> allOn{true, true, true, true, true};
    const std::vector<bool> allOff{false, false, false, false, false};
};

TEST_F(WriterPageTest, LoadFileSelectsTheImagesDeviceAndShowsItsCheckSum) {
    Start();
    // Each row: the image's tag, the device it selects, the size text the checker gets.
    struct Case {
        const char* tag;
        const char* symbol;
        // The Size of the setup entry in upper-case hexadecimal, padded with zeros to at least six
        // digits: 43008 is A800 and gives 00A800, while a seven-digit value keeps all its digits.
        const char* size;
    } cases[] = {
        {"Qelo42", "Q42", "00A800"},
        {"Qelo3k10", "Q3K10", "002800"},
        {"Qelo3k42", "Q3K42", "ABCDEF0"},  // more than six digits, upper case
    };
    for (const auto& c : cases) {
        // The folder name holds a blank, so the argument check below also shows that the path
        // reaches the checker as one argument.
        const std::string image = WriteImage("my images/song.dat", c.tag);
        Load(image);
        EXPECT_EQ(Form1->CB_Wrt_Device->Text(), c.symbol) << c.tag;
        EXPECT_EQ(Form1->L_FileName->Caption(), image);
        EXPECT_EQ(Form1->LE_CheckSum->Text(), "1A2B");
        EXPECT_EQ(Form1->L_Status->Caption(),
                  std::string("Load file finished!\n\nThis loaded DAT file is for: ") + c.symbol +
                      "\n\nDAT file Check Sum: 1A2B");
        EXPECT_EQ(ReadFile("bin/qelchk.args"),
                  "<" + image + "><" + c.size + "><" + folder_ + "temp/temp.csm>");
        EXPECT_EQ(WriterControlsEnabled(), allOn);
    }
    // A successful load reports through the status text alone, without a message box.
    EXPECT_TRUE(desktop_.boxes.empty());
    EXPECT_EQ(desktop_.dialogs.back().filter, "Qelo DAT file ( *.dat )|*.dat");
}

TEST_F(WriterPageTest, LoadFileEmptiesThePageBeforeTheCheckerRuns) {
    Start();
    // The first load, with the tip and bar set below, leaves old values on the page; otherwise an
    // empty field during the second load would prove nothing.
    Load(WriteImage("a.dat", "Qelo42"));
    Form1->P_Tip->SetCaption("Program Passed!");
    Form1->ProgBar->SetPosition(100);
    // Made after the first load, which would otherwise stop at this gate too.
    ToolGate gate(folder_ + "bin/qelchk.gate");
    // Looked at while the checker runs: the window is live and the page shows the load's start.
    std::vector<bool> during;
    std::string status, file, sum, tip;
    // Differs from the expected 0, so a callback that did not run cannot pass the check of the
    // bar.
    int bar = -1;
    // The values are only stored here and compared once the load has returned, next to the checks
    // of the finished page.
    gate.DuringRun([&] {
        during = WriterControlsEnabled();
        status = Form1->L_Status->Caption();
        file = Form1->L_FileName->Caption();
        sum = Form1->LE_CheckSum->Text();
        tip = Form1->P_Tip->Caption();
        bar = Form1->ProgBar->Position();
    });
    const std::string image = WriteImage("b.dat", "Qelo3k10");
    Load(image);
    EXPECT_EQ(during, allOff);
    EXPECT_EQ(status, "Loading file...");
    EXPECT_EQ(file, image);  // the path is set before the query
    EXPECT_EQ(sum, "");
    EXPECT_EQ(tip, "");
    EXPECT_EQ(bar, 0);
    EXPECT_EQ(Form1->LE_CheckSum->Text(), "1A2B");
    EXPECT_EQ(WriterControlsEnabled(), allOn);
}

TEST_F(WriterPageTest, CancelledLoadLeavesNoImageAndDeletesTheOldLog) {
    Start();
    Load(WriteImage("a.dat", "Qelo42"));
    // Overwrites the first load's log with another sum, so that this value would show if a
    // cancelled load read the old log.
    WriteFile("temp/temp.csm", "Check Sum: [DEAD] Verify OK.");
    // An empty list of paths stands for a dialog closed without a choice.
    desktop_.choices.push_back({});
    Form1->B_LoadFile->Click();
    EXPECT_EQ(Form1->L_Status->Caption(), "Load File Cancelled!");
    EXPECT_EQ(Form1->L_FileName->Caption(), "");
    EXPECT_EQ(Form1->LE_CheckSum->Text(), "");
    EXPECT_EQ(Form1->CB_Wrt_Device->Text(), "Q42");
    EXPECT_FALSE(std::filesystem::exists(folder_ + "temp/temp.csm"));
    EXPECT_EQ(WriterControlsEnabled(), allOn);
}

TEST_F(WriterPageTest, ImagesWithoutADeviceOfTheListAreRefused) {
    Start();
    // Q42 is the third device of the list, so a refusal that fell back to the first entry would be
    // noticed.
    Choose("Q42");
    // An unknown tag, a 3K tag with a capital K, a model without a catalogue entry, no file.
    for (const char* tag : {"Qelo99", "Qelo3K10", "Qelo21"}) {
        Load(WriteImage("x.dat", tag));
        EXPECT_EQ(Form1->L_Status->Caption(), "This file is not an Qelo DAT file!") << tag;
        EXPECT_EQ(Form1->CB_Wrt_Device->Text(), "Q42") << tag;
        EXPECT_EQ(Form1->L_FileName->Caption(), "") << tag;
        EXPECT_EQ(WriterControlsEnabled(), allOn);
    }
    Load(folder_ + "missing.dat");
    EXPECT_EQ(Form1->L_Status->Caption(), "This file is not an Qelo DAT file!");
    // None of the four refused loads reached the checker: the device is settled before the check
    // sum is queried.
    EXPECT_FALSE(Ran("qelchk"));
}

TEST_F(WriterPageTest, FailedCheckSumQueryKeepsTheImageLoaded) {
    Start();
    // The script writes its OK line with 1A2B to the log before it exits with this code. The empty
    // check sum field below therefore shows that the exit code decides, not the log's text.
    SetCode("qelchk", -5);
    const std::string image = WriteImage("a.dat", "Qelo42");
    Load(image);
    EXPECT_EQ(Form1->L_Status->Caption(), "Check Sum Failed!");
    EXPECT_EQ(Form1->L_FileName->Caption(), image);
    EXPECT_EQ(Form1->LE_CheckSum->Text(), "");
    EXPECT_EQ(WriterControlsEnabled(), allOn);
}

TEST_F(WriterPageTest, AnUndeletableOldLogIsNotReadForTheNewImage) {
    Start();
    // A folder in the log's place cannot be removed while it holds a file.
    WriteFile("temp/temp.csm/keep", "Check Sum: [DEAD] Verify OK.");
    const std::string image = WriteImage("a.dat", "Qelo42");
    Load(image);
    EXPECT_EQ(Form1->L_Status->Caption(), "DAT file load error!");
    EXPECT_EQ(Form1->LE_CheckSum->Text(), "");
    // The image counts as loaded although its check sum is unknown; just the sum stays empty.
    EXPECT_EQ(Form1->L_FileName->Caption(), image);
    EXPECT_FALSE(Ran("qelchk"));
}

TEST_F(WriterPageTest, PathsThatWouldBreakTheCommandLineAreRefused) {
    Start();
    // A good load first gives the page a file name and a device: each refusal must clear the name
    // but leave the device at Q42.
    Load(WriteImage("a.dat", "Qelo42"));
    for (const std::string name : {"say \"hi\".dat", "two\nlines.dat", "tab\there.dat"}) {
        // Removes the record of the good load, so that Ran below speaks of this row's load.
        std::filesystem::remove(folder_ + "bin/qelchk.args");
        // The tag belongs to a listed device, so the name alone can cause the refusal, and a
        // device still at Q42 shows that the refusal comes before the selection.
        Load(WriteImage(name, "Qelo3k10"));
        const std::string status = Form1->L_Status->Caption();
        EXPECT_NE(status.find("double quote or a control character"), std::string::npos) << name;
        EXPECT_NE(status.find(folder_), std::string::npos) << "names the file: " << status;
        // The message names the file, but a tab or newline in that name must not reach the label
        // as it is.
        EXPECT_EQ(status.find_first_of("\t\n"), std::string::npos) << status;
        EXPECT_EQ(Form1->L_FileName->Caption(), "");
        EXPECT_EQ(Form1->CB_Wrt_Device->Text(), "Q42");
        EXPECT_FALSE(Ran("qelchk"));
        EXPECT_EQ(WriterControlsEnabled(), allOn);
    }
}

TEST_F(WriterPageTest, CommandLineOfEachActionAndSeries) {
    Start();
    const std::string image42 = WriteImage("dir with blank/v42.dat", "Qelo42");
    // The image spells its tag with a small k, while the command line expected below carries the
    // model with a capital K: Qelo3k10 against Qelo3K10.
    const std::string image3k = WriteImage("v3k.dat", "Qelo3k10");
    const std::string tool3k = QuotedShortPath(folder_, "bin/qel3kwriter");
    const std::string tool = QuotedShortPath(folder_, "bin/qelwriter");
    struct Case {
        const char* device;
        std::string image;  // loaded before the click, empty for none
        vcl::TButton* TForm1::*button;
        // The command is compared as text and args as the tool received them. The quotes around a
        // path vanish on the way, and the closing blank of "Blank " yields no second argument.
        std::string command;
        const char* argsFile;
        std::string args;
    } cases[] = {
        {"Q3K10", "", &TForm1::B_BlankCheck, tool3k + "Blank Qelo3K10", "bin/qel3kwriter.args",
         "<Blank><Qelo3K10>"},
        {"Q42", "", &TForm1::B_BlankCheck, tool + "Blank Qelo42", "bin/qelwriter.args",
         "<Blank><Qelo42>"},
        // No model name: the function word alone, with its blank; the tool detects the chip.
        {"QZ5", "", &TForm1::B_BlankCheck, tool + "Blank ", "bin/qelwriter.args", "<Blank>"},
        {"Q42", image42, &TForm1::B_Program, tool + "Program \"" + image42 + "\" Qelo42",
         "bin/qelwriter.args", "<Program><" + image42 + "><Qelo42>"},
        {"Q3K10", image3k, &TForm1::B_Verify, tool3k + "Verify \"" + image3k + "\" Qelo3K10",
         "bin/qel3kwriter.args", "<Verify><" + image3k + "><Qelo3K10>"},
    };
    for (const auto& c : cases) {
        // Loading selects the image's own device, so the row's device must be chosen after it.
        if (!c.image.empty()) Load(c.image);
        Choose(c.device);
        // Rows share argument files, for example the second and third; without the removal a click
        // that ran nothing could pass on an old record. Removing a missing file is no error.
        std::filesystem::remove(folder_ + c.argsFile);
        (Form1->*c.button)->Click();
        EXPECT_EQ(ToolCommand, c.command);
        EXPECT_EQ(ReadFile(c.argsFile), c.args) << c.command;
    }
}

TEST_F(WriterPageTest, BlankCheckWithoutADeviceUsesTheOtherSeriesTool) {
    // Replaces the file from SetUp before the form starts and leaves no device entry, so the check
    // runs with neither a model name nor a series to go by.
    WriteFile("setup.ini", "[System]\nSysChk=0\n");
    Start();
    Form1->B_BlankCheck->Click();
    EXPECT_EQ(ToolCommand, QuotedShortPath(folder_, "bin/qelwriter") + "Blank ");
    EXPECT_EQ(Form1->L_Status->Caption(), "Blank Check Finish!");
}

TEST_F(WriterPageTest, ResultTableByExactExitCode) {
    Start();
    // One load serves all thirty clicks below. It also selects Q42, so Program and Verify pass the
    // comparison of image and device and reach the tool.
    Load(WriteImage("a.dat", "Qelo42"));
    struct Case {
        int code;  // 97: no tool file; 98: the tool is killed
        // A text that begins with a blank is completed with the action: " Finish!" is expected as
        // "Verify Finish!". The others are expected word for word.
        const char* status;
        const char* tip;
        vcl::TColor colour;
        // Full when the tool came to a result about the chip, passed or failed; back at 0 when the
        // run gave no such result.
        int bar;
        const char* sound;
    } cases[] = {
        {0, " Finish!", " Passed!", vcl::clBlue, 100, "SYSTEMDEFAULT"},
        {-6, " Finish!", " Failed!", vcl::clRed, 100, "SYSTEMHAND"},
        {-4, "USB writer not found!", "", 0, 0, "SYSTEMHAND"},
        {-7, "IC detection failed!", "", 0, 0, "SYSTEMHAND"},
        {-1, "Unknown Failed!", "", 0, 0, "SYSTEMHAND"},
        {-3, "Unknown Failed!", "", 0, 0, "SYSTEMHAND"},
        {-5, "Unknown Failed!", "", 0, 0, "SYSTEMHAND"},
        {1, "Unknown Failed!", "", 0, 0, "SYSTEMHAND"},
        {97, "Unknown Failed!", "", 0, 0, "SYSTEMHAND"},
        {98, "Unknown Failed!", "", 0, 0, "SYSTEMHAND"},
    };
    for (const std::string action : {"Blank Check", "Program", "Verify"}) {
        vcl::TButton* button = action == "Blank Check" ? Form1->B_BlankCheck
                               : action == "Program"   ? Form1->B_Program
                                                       : Form1->B_Verify;
        for (const auto& c : cases) {
            // Written anew for each row, because row 97 deletes the tool and row 98 replaces it
            // with a script that kills itself before it exits with a code.
            WriteScript("bin/qelwriter", c.code == 98 ? "kill -KILL $$" : kFakeTool);
            if (c.code == 97) std::filesystem::remove(folder_ + "bin/qelwriter");
            SetCode("qelwriter", c.code);
            // The rows without a tip expect an empty text, which shows that the click clears what
            // an earlier action left.
            Form1->P_Tip->SetCaption("stale tip");
            desktop_.sounds.clear();
            button->Click();
            const std::string at = action + " " + std::to_string(c.code);
            const bool named = c.status[0] == ' ';
            EXPECT_EQ(Form1->L_Status->Caption(), named ? action + c.status : c.status) << at;
            EXPECT_EQ(Form1->P_Tip->Caption(), *c.tip ? action + c.tip : "") << at;
            if (*c.tip) {
                EXPECT_EQ(Form1->P_Tip->FontColor(), c.colour) << at;
            }
            EXPECT_EQ(Form1->ProgBar->Position(), c.bar) << at;
            // Comparing the whole list also rules out a second sound from the same click.
            EXPECT_EQ(desktop_.sounds, std::vector<std::string>{c.sound}) << at;
            EXPECT_EQ(WriterControlsEnabled(), allOn) << at;
        }
    }
    EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(WriterPageTest, ProgramAndVerifyWithoutAnImageAreRefused) {
    // The texts come from the language file where it has them.
    WriteFile("setup.ini", "[System]\nSysChk=0\nLanguage=Test.ini\n[Z3]\nSymbol=Q42\nSize=43008\n");
    WriteFile("Language/Test.ini", "[Message]\nMsg009=Kein Bild!\n");
    Start();
    // No image is loaded in this test, so both clicks end at the check for one before any tool
    // starts.
    for (vcl::TButton* button : {Form1->B_Program, Form1->B_Verify}) {
        desktop_.boxes.clear();
        Form1->P_Tip->SetCaption("Verify Passed!");
        button->Click();
        ASSERT_EQ(desktop_.boxes.size(), 1u);
        EXPECT_EQ(desktop_.boxes[0].text, "Kein Bild!");
        // The language file has no key for the caption or the status text, so the built-in English
        // stands beside the translated message.
        EXPECT_EQ(desktop_.boxes[0].caption, "Warning!");
        EXPECT_EQ(desktop_.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONINFORMATION);
        EXPECT_EQ(desktop_.boxes[0].owner, Form1);
        EXPECT_EQ(Form1->L_Status->Caption(),
                  "Please click the \"Load File\" button to load DAT file!");
        EXPECT_EQ(Form1->P_Tip->Caption(), "");
        EXPECT_EQ(WriterControlsEnabled(), allOn);
    }
    EXPECT_FALSE(Ran("qelwriter"));
    EXPECT_TRUE(desktop_.sounds.empty());
}

TEST_F(WriterPageTest, EveryMessageOfThePageComesFromItsOwnLanguageKey) {
    // Each key holds a marker, so a text read under a neighbour's key shows; no blanks are added
    // around the texts.
    std::string keys = "[Message]\n";
    // Gives lines such as Msg009=[09], so the number in a shown text names the key it was read
    // from.
    for (const char* n : {"09", "10", "11", "12", "13", "14", "15", "21", "23", "24", "25", "26"})
        keys += std::string("Msg0") + n + "=[" + n + "]\n";
    WriteFile("Language/Keys.ini", keys);
    WriteFile("setup.ini",
              "[System]\nSysChk=0\nLanguage=Keys.ini\n"
              "[Y1]\nSymbol=Q3K10\nSize=10240\n[Z3]\nSymbol=Q42\nSize=43008\n");
    Start();
    // Must come before the first successful load, since the messages 09 and 10 appear only while
    // no image is loaded.
    Form1->B_Program->Click();
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].text, "[09]");
    EXPECT_EQ(Form1->L_Status->Caption(), "[10]");

    Load(WriteImage("x.dat", "Qelo99"));
    EXPECT_EQ(Form1->L_Status->Caption(), "[21]");

    Load(WriteImage("a.dat", "Qelo42"));
    // The first line stays in English because the key file has no marker for it. The loaded device
    // and the check sum follow their markers directly, without a blank.
    EXPECT_EQ(Form1->L_Status->Caption(), "Load file finished!\n\n[23]Q42\n\n[24]1A2B");

    // The image of Q42 is still loaded, so choosing another device brings up the mismatch messages
    // 11 to 15.
    Choose("Q3K10");
    Form1->B_Verify->Click();
    ASSERT_EQ(desktop_.boxes.size(), 2u);
    EXPECT_EQ(desktop_.boxes[1].text, "[11]");
    EXPECT_EQ(Form1->L_Status->Caption(), "[12]\n\n[13]Q42\n[14]Q3K10\n\n[15]");

    SetCode("qelchk", -5);
    Load(WriteImage("a.dat", "Qelo42"));
    EXPECT_EQ(Form1->L_Status->Caption(), "[25]");

    // The last load left the log as a file, which must go before a folder of the same name can
    // take its place.
    std::filesystem::remove(folder_ + "temp/temp.csm");
    WriteFile("temp/temp.csm/keep", "");  // a log that cannot be deleted
    Load(WriteImage("a.dat", "Qelo42"));
    EXPECT_EQ(Form1->L_Status->Caption(), "[26]");
}

// Records which control changed its enabled state, in the order of the changes.
class EnabledChanges : public QObject {
  public:
    std::vector<QObject*> order;
    // Returning false passes the event on to the control, so watching does not change how it
    // behaves.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange) order.push_back(watched);
        return false;
    }
};

TEST_F(WriterPageTest, TheFiveControlsAreSwitchedInTheirFixedOrder) {
    Start();
    const std::vector<QObject*> five{Form1->CB_Wrt_Device, Form1->B_LoadFile, Form1->B_BlankCheck,
                                     Form1->B_Program, Form1->B_Verify};
    EnabledChanges changes;
    // Installed after the start, so the record holds just the changes made by the click below.
    for (QObject* c : five) c->installEventFilter(&changes);
    Form1->B_BlankCheck->Click();
    std::vector<QObject*> twice = five;
    // Ten changes are expected: the five controls go off before the run and come back on after it,
    // in the same order both times.
    twice.insert(twice.end(), five.begin(), five.end());
    EXPECT_EQ(changes.order, twice);
    for (QObject* c : five) c->removeEventFilter(&changes);
}

TEST_F(WriterPageTest, ModelNamesAreComparedAnewAtEachClick) {
    Start();
    const std::string image = WriteImage("a.dat", "Qelo42");
    Load(image);
    const std::string mismatch =
        "The loaded DAT file does not match with the selected Device.\n\nLoaded DAT "
        "file:Q42\nSelected Device:";
    struct Case {
        const char* device;
        vcl::TButton* TForm1::*button;
    } refused[] = {{"Q3K10", &TForm1::B_Program},
                   {"QZ5", &TForm1::B_Verify}};  // no model name: never matches
    // A refusal keeps the image loaded, so both rows compare the same image with a newly chosen
    // device.
    for (const auto& c : refused) {
        Choose(c.device);
        desktop_.boxes.clear();
        (Form1->*c.button)->Click();
        ASSERT_EQ(desktop_.boxes.size(), 1u);
        EXPECT_EQ(desktop_.boxes[0].text, "Unmatch Device!!!");
        EXPECT_EQ(desktop_.boxes[0].caption, "Warning!");
        EXPECT_EQ(Form1->L_Status->Caption(), mismatch + c.device + "\n\nPlease re-select Device.");
        EXPECT_EQ(WriterControlsEnabled(), allOn);
    }
    EXPECT_FALSE(Ran("qel3kwriter") || Ran("qelwriter"));

    Choose("Q42");
    // The same image is accepted without another load once the device matches again; the earlier
    // refusals leave nothing behind.
    Form1->B_Program->Click();
    EXPECT_EQ(Form1->L_Status->Caption(), "Program Finish!");

    // The image is read again at the click: once deleted it names no device.
    std::filesystem::remove(image);
    // Drops the box of the last refusal, which is still recorded and would make the count below
    // two.
    desktop_.boxes.clear();
    Form1->B_Verify->Click();
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(Form1->L_Status->Caption(),
              "The loaded DAT file does not match with the selected Device.\n\nLoaded DAT "
              "file:\nSelected Device:Q42\n\nPlease re-select Device.");
}

TEST_F(WriterPageTest, TheWaitIsLiveAndEndsWithTheTool) {
    Start();
    Load(WriteImage("a.dat", "Qelo42"));
    // The bar's clock stands still: no step is ever due, so the wait can end only with the tool.
    qelo::support::ManualClock clock;
    ToolGate gate(folder_ + "bin/qelwriter.gate");
    std::vector<bool> during;
    std::string status;
    bool otherPageUsable = false;
    int bar = -1;
    gate.DuringRun([&] {
        during = WriterControlsEnabled();
        status = Form1->L_Status->Caption();
        bar = Form1->ProgBar->Position();
        // Changing the page inside the callback shows that the form still responds while the tool
        // is held at its gate.
        Form1->PC_PageSelect->SetActivePage(Form1->About);
        otherPageUsable = Form1->PC_PageSelect->ActivePage() == Form1->About;
    });
    Form1->B_Program->Click();
    EXPECT_EQ(during, allOff);
    EXPECT_EQ(status, "Programming...");
    EXPECT_EQ(bar, 0);
    EXPECT_TRUE(otherPageUsable);
    EXPECT_EQ(Form1->L_Status->Caption(), "Program Finish!");
    // No step was due on the stopped clock, so the full bar comes from the end of the tool and not
    // from counted steps.
    EXPECT_EQ(Form1->ProgBar->Position(), 100);
    EXPECT_EQ(clock.Timers(), 0u) << "the bar's pace ends with the run";
}

TEST_F(WriterPageTest, TheBarStepsAtThePaceOfTheDevicesPlace) {
    Start();
    qelo::support::ManualClock clock;
    struct Case {
        const char* device;
        const char* tool;
        // Q3K42 holds the second place and is left out here, which is why the values jump from 250
        // to 750.
        int stepMs;  // 250 ms for the first device of the list, 250 ms more for each place down
    } cases[] = {
        {"Q3K10", "qel3kwriter", 250},
        {"Q42", "qelwriter", 750},
        {"QZ5", "qelwriter", 1000},
    };
    // The clock is shared and keeps the time of earlier rows, so each run must count its steps
    // from its own start.
    for (const auto& c : cases) {
        Choose(c.device);
        ToolGate gate(folder_ + "bin/" + c.tool + ".gate");
        // The bar at the start of the run, then after time that the test lets pass while the tool
        // still runs: just short of a step, the step, two more, and far beyond 100 steps.
        std::vector<int> seen;
        gate.DuringRun([&] {
            seen.push_back(Form1->ProgBar->Position());
            // For Q3K10 this lets 249, 1, 500 and 50000 ms pass: no step yet, the first at 250,
            // the third at 750, then 200 more steps of which the bar shows no more than 100.
            for (const int ms : {c.stepMs - 1, 1, 2 * c.stepMs, 200 * c.stepMs}) {
                clock.Advance(ms);
                seen.push_back(Form1->ProgBar->Position());
            }
        });
        Form1->B_BlankCheck->Click();
        EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 3, 100})) << c.device;
        EXPECT_EQ(Form1->L_Status->Caption(), "Blank Check Finish!");
        EXPECT_EQ(Form1->ProgBar->Position(), 100);
    }
}

TEST_F(WriterPageTest, NoSecondToolRunAndNoClosingWhileTheWriterRuns) {
    Start();
    const std::string image = WriteImage("a.dat", "Qelo42");
    Load(image);
    Choose("Q42");
    // Holds just the writer; the load above used the checker and has already finished.
    ToolGate gate(folder_ + "bin/qelwriter.gate");
    std::string statusAfterTries, imageAfterTries, commandAfterTries;
    bool stillOpen = false;
    gate.DuringRun([&] {
        // The handlers are called directly: their controls are disabled, but a click on the
        // Compiler page or a close request must not start a second run either.
        Form1->B_LoadFileClick(nullptr);
        Form1->B_BlankCheckClick(nullptr);
        Form1->B_VerifyClick(nullptr);
        if (Form1->BT_Compile->OnClick) Form1->BT_Compile->OnClick(Form1->BT_Compile);
        Form1->close();
        // A close request during the run must be turned down, otherwise the form would vanish
        // while its tool is still working.
        stillOpen = Form1->isVisible();
        statusAfterTries = Form1->L_Status->Caption();
        imageAfterTries = Form1->L_FileName->Caption();
        // A second run would replace this text, so finding the Program command here shows that
        // none of the tries got as far as a command line.
        commandAfterTries = ToolCommand;
    });
    Form1->B_Program->Click();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(statusAfterTries, "Programming...");
    EXPECT_EQ(imageAfterTries, image);
    EXPECT_NE(commandAfterTries.find("Program "), std::string::npos) << commandAfterTries;
    // The script overwrites this file at each start, so it would hold other arguments if a Blank
    // or Verify run had followed.
    EXPECT_EQ(ReadFile("bin/qelwriter.args"), "<Program><" + image + "><Qelo42>");
    EXPECT_EQ(Form1->L_Status->Caption(), "Program Finish!");
    // The one dialog is that of the load before the run; the direct call of the load handler
    // returned without opening another.
    EXPECT_TRUE(desktop_.dialogs.size() == 1u) << "no second load dialog";
    // Idle again, the window closes.
    Form1->close();
    EXPECT_FALSE(Form1->isVisible());
}

}  // namespace
