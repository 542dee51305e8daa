#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWindow>

#include "gui/tests/fixture.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/startup_form.h"
#include "gui/workbench/tool_runner.h"
#include "platform/testsupport/temp_dir.h"
#include "soundproject/catalogue/system_files.h"

namespace {

class StartupTest : public WorkbenchTest {
  protected:
    // An updater's way to end that gives no exit code at all.
    static constexpr int kKilled = 1001;
    // An updater that logs its arguments and answers each mode with its own exit code.
    void WriteUpdater(int versionCode, int updateCode, const std::string& fwVer = "10") {
        auto end = [](int code) {
            return code == kKilled ? std::string("kill -KILL $$")
                                   : "exit " + std::to_string(code & 0xFF);
        };
        WriteScript("bin/QelUpdate" + fwVer,
                    "echo \"$*\" >> \"$0.calls\"\ncase \"$1\" in\n  version) " + end(versionCode) +
                        ";;\n  update) " + end(updateCode) + ";;\nesac\nexit 1");
    }
    void WriteSetup(const std::string& extra) {
        WriteFile("setup.ini", "[System]\n" + extra + "\n[Y1]\nSymbol=Q3K10\n");
    }
    bool StartedMainWindow() const { return Form1 && Form1->isVisible(); }
    bool ShowsFailure() const {
        return !StartedMainWindow() && Form2->isVisible() && Form2->B_Ini_Cancel->Enabled();
    }
};

int ColourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// The colour a result label is drawn in: its palette's text colour, and the ink of the rendered
// label (the pixel farthest from the background), so that a swapped byte order shows.
void ExpectShownIn(vcl::TLabel* label, const QColor& colour) {
    EXPECT_EQ(label->palette().color(QPalette::WindowText).name().toStdString(),
              colour.name().toStdString());
    const QImage image = label->grab().toImage();
    const QColor background = vcl::ToQColor(0xFCF5EE);
    QColor ink = background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ColourDistance(image.pixelColor(x, y), background) >
                ColourDistance(ink, background))
                ink = image.pixelColor(x, y);
    EXPECT_LE(ColourDistance(ink, colour), 60)
        << "drawn in " << ink.name().toStdString() << ", not " << colour.name().toStdString();
}
const QColor kShownBlue(0, 0, 255);
const QColor kShownRed(255, 0, 0);

TEST_F(StartupTest, ChecksOffShowsTheMainWindowAtOnce) {
    WriteSetup("SysChk=0");
    StartWorkbench();
    EXPECT_TRUE(StartedMainWindow());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(Form2->IM_Logo->Left(), 104);  // the design's layout
    EXPECT_FALSE(Form2->CB_Ini_SysFileChk->Checked());
    EXPECT_EQ(desktop_.sounds, std::vector<std::string>{"SYSTEMDEFAULT"});
}

TEST_F(StartupTest, SystemFileListOutcomes) {
    const std::string abc = "abc";  // byte sum 0x126
    std::string big(70000, '\xFF');
    // The list's name leads to a folder or a FIFO (which must not block the start).
    const char* const kFolder = "folder";
    const char* const kFifo = "fifo";
    struct Case {
        const char* name;
        const char* list;  // nullptr: no list at all
        bool passes;
    } cases[] = {
        {"missing list", nullptr, false},
        {"list is a folder", kFolder, false},
        {"list is a FIFO", kFifo, false},
        {"comments only, no final line end", "; system files\n;last", true},
        {"entry with CR LF and no final line end", ";x\r\n@abc.bin#00000126\r\n@big.bin#01105E90",
         true},
        {"empty file, eight zeros", "@empty.bin#00000000\n\n", true},
        {"lower-case code", "@big.bin#01105e90\n", false},
        {"short code", "@abc.bin#126\n", false},
        {"wrong code", "@abc.bin#00000127\n", false},
        {"name cut behind its extension", "@abc.binary#00000126\n", true},
        {"name without a dot: its first three characters", "@abcdef#00000126\n", true},
        {"missing file", "@abc.bin#00000126\n@gone.bin#00000000\n", false},
        {"folder named as a file", "@sub.dir#00000000\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_);
        WriteSetup("FwVer=10");
        WriteUpdater(0, 0);
        WriteFile("bin/abc.bin", abc);
        WriteFile("bin/abc", abc);
        WriteFile("bin/empty.bin", "");
        WriteFile("bin/big.bin", big);  // 70000 x 255 = 0x01105E90
        std::filesystem::create_directories(folder_ + "bin/sub.dir");
        if (c.list == kFolder)
            std::filesystem::create_directories(folder_ + "bin/SysChk.lst");
        else if (c.list == kFifo)
            ASSERT_EQ(mkfifo((folder_ + "bin/SysChk.lst").c_str(), 0600), 0);
        else if (c.list)
            WriteFile("bin/SysChk.lst", c.list);
        desktop_.sounds.clear();
        StartWorkbench();
        EXPECT_EQ(StartedMainWindow(), c.passes);
        EXPECT_TRUE(desktop_.boxes.empty());
        EXPECT_TRUE(Form2->CB_Ini_SysFileChk->Checked());
        if (c.passes) {
            EXPECT_EQ(Form2->L_Ini_SysFileChk->Caption(), "Done");
            EXPECT_EQ(Form2->L_Ini_SysFileChk->FontColor(), vcl::clBlue);
            ExpectShownIn(Form2->L_Ini_SysFileChk, kShownBlue);
            EXPECT_EQ(ReadFile("bin/QelUpdate10.calls"), "version nonwait\n");
            EXPECT_EQ(desktop_.sounds, std::vector<std::string>{"SYSTEMDEFAULT"});
        } else {
            EXPECT_TRUE(ShowsFailure());
            EXPECT_EQ(Form2->L_Ini_SysFileChk->Caption(), "System Files Missed!");
            EXPECT_EQ(Form2->L_Ini_SysFileChk->FontColor(), vcl::clRed);
            ExpectShownIn(Form2->L_Ini_SysFileChk, kShownRed);
            EXPECT_FALSE(Form2->CB_Ini_SysFirmChk->Checked());
            EXPECT_EQ(ReadFile("bin/QelUpdate10.calls"), "");
            // The start sound follows the checks, also after a failure.
            EXPECT_EQ(desktop_.sounds, (std::vector<std::string>{"SYSTEMHAND", "SYSTEMDEFAULT"}));
        }
        app_.reset();
    }
}

TEST_F(StartupTest, WindowStaysLiveWhileALargeFileIsSummed) {
    // A sparse file of 16 chunks: the window handles its events at least once per chunk, and
    // the sum is still right (all zeros).
    WriteSetup("FwVer=1");
    WriteUpdater(0, 0, "1");
    WriteFile("bin/SysChk.lst", "@large.bin#00000000\n");
    WriteFile("bin/large.bin", "");
    ASSERT_EQ(truncate((folder_ + "bin/large.bin").c_str(), 16 * kByteSumChunk), 0);
    int passes = 0;
    QTimer pulse;
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        // Counted while the system-file check runs: its box checked, no result yet.
        if (Form2 && Form2->CB_Ini_SysFileChk->Checked() &&
            Form2->L_Ini_SysFileChk->Caption().empty())
            ++passes;
    });
    pulse.start(0);
    StartWorkbench();
    pulse.stop();
    EXPECT_TRUE(StartedMainWindow());
    EXPECT_EQ(Form2->L_Ini_SysFileChk->Caption(), "Done");
    EXPECT_GE(passes, 16);
}

TEST_F(StartupTest, FailureLaysTheWindowOutAndCancelEndsTheProgram) {
    WriteSetup("");
    StartWorkbench();
    ASSERT_TRUE(ShowsFailure());
    EXPECT_EQ(Form2->IM_Logo->Left(), (400 - 185) / 2);
    EXPECT_EQ(Form2->GP_InitialList->Top(), 10 + 77 + 10);
    EXPECT_EQ(Form2->B_Ini_Cancel->Top(), 97 + 55 + 10);
    EXPECT_EQ(Form2->Height(), 162 + 25 + 10);
    Form2->B_Ini_Cancel->Click();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(app_->Terminated());
    EXPECT_FALSE(StartedMainWindow());
}

// Closing the start-up window as the window manager does (its close button, Alt+F4) before the
// main window has shown ends the program, as Cancel does, also while the checks still run.
TEST_F(StartupTest, ClosingTheWindowBeforeTheMainWindowEndsTheProgram) {
    auto closeByWindowManager = [] { Form2->windowHandle()->close(); };
    // Runs the loop with a check queued behind the close: by then the close has asked the
    // program to end, and the loop returns before its next pass. A loop not asked to end, or
    // still running on the next pass, is stuck; the check ends it, and the test fails.
    bool stuck = false;
    auto runCheckingForAStuckLoop = [&] {
        QObject check;
        QMetaObject::invokeMethod(
            &check,
            [&] {
                if (!app_->Terminated()) {
                    stuck = true;
                    app_->Terminate();
                    return;
                }
                QMetaObject::invokeMethod(
                    &check,
                    [&] {
                        stuck = true;
                        QCoreApplication::exit(0);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        app_->Run();
    };

    WriteSetup("");  // no list: the check fails
    StartWorkbench();
    ASSERT_TRUE(ShowsFailure());
    QMetaObject::invokeMethod(Form2, closeByWindowManager, Qt::QueuedConnection);
    runCheckingForAStuckLoop();
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(app_->Terminated());
    EXPECT_FALSE(StartedMainWindow());
    app_.reset();

    // Closed while the updater runs: the run ends as it would, then the program ends.
    WriteSetup("FwVer=10");
    WriteFile("bin/SysChk.lst", "");
    ToolGate gate(folder_ + "bin/QelUpdate10.gate");
    WriteScript("bin/QelUpdate10", gate.Hold() + "\necho \"$*\" >> \"$0.calls\"");
    gate.DuringRun(closeByWindowManager);
    StartWorkbench();
    EXPECT_EQ(ReadFile("bin/QelUpdate10.calls"), "version nonwait\n");
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "Done");
    EXPECT_TRUE(app_->Terminated());
    EXPECT_FALSE(StartedMainWindow());
    runCheckingForAStuckLoop();
    EXPECT_FALSE(stuck);
}

TEST_F(StartupTest, ReportsFailingFilesWhenAsked) {
    WriteSetup("PrtSysFail=1");
    WriteFile("bin/abc.bin", "abc");
    WriteFile("bin/SysChk.lst", "@abc.bin#00000127\n");
    StartWorkbench();
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].text,
              folder_ + "bin/abc.bin\nRead Code: 00000127\nGet Code:   00000126");
    EXPECT_EQ(desktop_.boxes[0].caption, "Error!");
    EXPECT_EQ(desktop_.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
    EXPECT_EQ(desktop_.boxes[0].owner, nullptr);
    app_.reset();

    desktop_.boxes.clear();
    WriteFile("bin/SysChk.lst", "@gone.bin#00000000\n");
    StartWorkbench();
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].text, "System files missed: " + folder_ + "bin/gone.bin");
    EXPECT_EQ(desktop_.boxes[0].owner, Form2);
    EXPECT_TRUE(ShowsFailure());
}

// The setting is read when a file fails, not when the check begins.
TEST_F(StartupTest, ReportSettingIsReadAtTheFailure) {
    WriteSetup("SysChk=0");
    StartWorkbench();
    WriteFile("bin/SysChk.lst", ";first line\n@gone.bin#00000000\n");
    // Runs while the check handles its messages, after it has begun.
    QMetaObject::invokeMethod(
        Form2, [this] { WriteSetup("SysChk=0\nPrtSysFail=1"); }, Qt::QueuedConnection);
    EXPECT_FALSE(Form2->CheckSystemFiles());
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].text, "System files missed: " + folder_ + "bin/gone.bin");
}

TEST_F(StartupTest, FirmwareCheckOutcomes) {
    constexpr int kNone = 1000;  // the updater is not run a second time
    struct Case {
        const char* name;
        int version;
        int answer;  // to the update question
        int update;
        const char* label;
        bool passes;
        const char* calls;
    } cases[] = {
        {"current", 0, 0, kNone, "Done", true, "version nonwait\n"},
        {"older, No", -7, vcl::IDNO, kNone, "Firmware update Failed!", false, "version nonwait\n"},
        {"unknown, Yes, updated", -6, vcl::IDYES, 0, "Done", true,
         "version nonwait\nupdate nonwait\n"},
        {"newer, Yes, download error", -8, vcl::IDYES, -9, "FCS error: 0004", false,
         "version nonwait\nupdate nonwait\n"},
        {"older, Yes, connection lost", -7, vcl::IDYES, -4, "USB writer connection Failure!", false,
         "version nonwait\nupdate nonwait\n"},
        {"older, Yes, still older", -7, vcl::IDYES, -7, "Firmware update Failed!", false,
         "version nonwait\nupdate nonwait\n"},
        {"older, Yes, operation error", -7, vcl::IDYES, -5, "FCS error: 0002", false,
         "version nonwait\nupdate nonwait\n"},
        {"operation error", -5, 0, kNone, "FCS error: 0002", false, "version nonwait\n"},
        {"no writer", -4, 0, kNone, "USB writer connection Failure!", false, "version nonwait\n"},
        {"parameter error", -1, 0, kNone, "FCS error: 0001", false, "version nonwait\n"},
        {"other code -2", -2, 0, kNone, "FCS error: 0004", false, "version nonwait\n"},
        {"other code -3", -3, 0, kNone, "FCS error: 0004", false, "version nonwait\n"},
        {"download error on version", -9, 0, kNone, "FCS error: 0004", false, "version nonwait\n"},
        {"killed by a signal: no exit code", kKilled, 0, kNone, "FCS error: 0004", false,
         "version nonwait\n"},
        {"exit code 99, not taken for a running updater", 99, 0, kNone, "FCS error: 0004", false,
         "version nonwait\n"},
        {"older, Yes, update killed", -7, vcl::IDYES, kKilled, "FCS error: 0004", false,
         "version nonwait\nupdate nonwait\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_);
        WriteSetup("FwVer=10");
        WriteFile("bin/SysChk.lst", ";nothing to check\n");
        WriteUpdater(c.version, c.update == kNone ? 1 : c.update);
        desktop_.boxes.clear();
        if (c.answer) desktop_.answers = {c.answer};
        StartWorkbench();
        EXPECT_EQ(StartedMainWindow(), c.passes);
        EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), c.label);
        EXPECT_EQ(Form2->L_Ini_SysFirmChk->FontColor(), c.passes ? vcl::clBlue : vcl::clRed);
        ExpectShownIn(Form2->L_Ini_SysFirmChk, c.passes ? kShownBlue : kShownRed);
        EXPECT_EQ(ReadFile("bin/QelUpdate10.calls"), c.calls);
        if (!c.passes) {
            EXPECT_TRUE(ShowsFailure());
        }
        if (c.answer == 0) {
            EXPECT_TRUE(desktop_.boxes.empty());
        } else {
            ASSERT_GE(desktop_.boxes.size(), 1u);
            EXPECT_EQ(desktop_.boxes[0].text,
                      "Incorrect writer firmware detected.  Update firmware now?");
            EXPECT_EQ(desktop_.boxes[0].caption, "Warning!");
            EXPECT_EQ(desktop_.boxes[0].flags, vcl::MB_YESNO | vcl::MB_ICONQUESTION);
            if (c.answer == vcl::IDYES) {
                ASSERT_EQ(desktop_.boxes.size(), 2u);
                EXPECT_EQ(desktop_.boxes[1].text,
                          "DO NOT disconnect USB cable during firmware update!\n"
                          "Please click \"OK\" to start update.");
                EXPECT_EQ(desktop_.boxes[1].flags, vcl::MB_OK | vcl::MB_ICONINFORMATION);
                EXPECT_EQ(ToolCommand, "\"" + folder_ + "bin/QelUpdate10\"  update nonwait");
            }
        }
        app_.reset();
    }
}

TEST_F(StartupTest, FirmwareCheckWithoutAnUpdater) {
    // An empty FwVer runs nothing and leaves the label empty.
    WriteSetup("");
    WriteFile("bin/SysChk.lst", "");
    WriteUpdater(0, 0, "");
    StartWorkbench();
    EXPECT_TRUE(ShowsFailure());
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "");
    EXPECT_EQ(ReadFile("bin/QelUpdate.calls"), "");
    app_.reset();

    // A named updater that is not there cannot be started.
    WriteSetup("FwVer=99");
    StartWorkbench();
    EXPECT_TRUE(ShowsFailure());
    EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "FCS error: 0004");
    EXPECT_EQ(ToolCommand, "\"" + folder_ + "bin/QelUpdate99\"  version nonwait");
}

TEST_F(StartupTest, FirmwareVersionOtherThanDigitsCountsAsEmpty) {
    // FwVer is part of the updater's command line: a quote in it would add arguments. Such a
    // value runs nothing, as an empty one does.
    WriteFile("bin/SysChk.lst", "");
    WriteUpdater(0, 0, "1");
    for (const char* fwVer :
         {"1\" version nonwait \"x", "1 version", "1.0", "-1", "1\tx", "0x10", "1a"}) {
        SCOPED_TRACE(fwVer);
        WriteSetup(std::string("FwVer=") + fwVer);
        StartWorkbench();
        EXPECT_TRUE(ShowsFailure());
        EXPECT_EQ(Form2->L_Ini_SysFirmChk->Caption(), "");
        EXPECT_EQ(ReadFile("bin/QelUpdate1.calls"), "");
        app_.reset();
    }
    WriteSetup("FwVer=1");
    StartWorkbench();
    EXPECT_TRUE(StartedMainWindow());
    EXPECT_EQ(ReadFile("bin/QelUpdate1.calls"), "version nonwait\n");
}

TEST_F(StartupTest, FirmwareQuestionsComeFromTheLanguageFile) {
    WriteSetup("FwVer=10\nLanguage=fr.lng");
    WriteFile("Language/fr.lng",
              "[Message]\nMsg016=Mettre a jour ?\nMsg017=Ne debranchez pas le cable USB !\n"
              "Msg018=Cliquez OK.\n");
    WriteFile("bin/SysChk.lst", "");
    WriteUpdater(-7, 0);
    desktop_.answers = {vcl::IDYES};
    StartWorkbench();
    ASSERT_EQ(desktop_.boxes.size(), 2u);
    EXPECT_EQ(desktop_.boxes[0].text, "Mettre a jour ?");
    EXPECT_EQ(desktop_.boxes[1].text, "Ne debranchez pas le cable USB !\nCliquez OK.");
    // The captions are fixed texts, and neither box has an owner window.
    for (const auto& box : desktop_.boxes) {
        EXPECT_EQ(box.caption, "Warning!");
        EXPECT_EQ(box.owner, nullptr);
    }
    EXPECT_TRUE(StartedMainWindow());
}

// The installation that the build lays out passes the workbench's own start-up checks, so the
// list's writer and its reader cannot drift apart.
TEST_F(StartupTest, BuiltInstallationPassesTheChecks) {
    namespace fs = std::filesystem;
    const fs::path dist = QELO_DIST_DIR;
    ASSERT_TRUE(fs::exists(dist / "bin" / "SysChk.lst")) << "the build lays out " << dist;
    const std::string fwVer =
        vcl::TIniFile((dist / "setup.ini").string()).ReadString("System", "FwVer", "");
    ASSERT_FALSE(fwVer.empty());
    // The installation's files, reached through links; the updater's place takes a stand-in
    // that finds the firmware current, since no writer is plugged in here.
    for (const auto& entry : fs::directory_iterator(dist / "bin")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("QelUpdate" + fwVer, 0) != 0)
            fs::create_symlink(entry, folder_ + "bin/" + name);
    }
    fs::create_directory_symlink(dist / "Language", folder_ + "Language");
    WriteUpdater(0, 0, fwVer);
    // Its settings, with the checks and their reports switched on.
    std::ifstream in(dist / "setup.ini");
    std::string setup;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("SysChk=", 0) == 0) line = "SysChk=1";
        if (line.rfind("PrtSysFail=", 0) == 0) line = "PrtSysFail=1";
        setup += line + "\n";
    }
    WriteFile("setup.ini", setup);

    StartWorkbench();
    for (const auto& box : desktop_.boxes) ADD_FAILURE() << box.caption << ": " << box.text;
    EXPECT_EQ(Form2->L_Ini_SysFileChk->Caption(), "Done");
    EXPECT_EQ(ReadFile("bin/QelUpdate" + fwVer + ".calls"), "version nonwait\n");
    EXPECT_TRUE(StartedMainWindow());
}

TEST(SystemFiles, ByteSumWrapsAndLinesParse) {
    const qelo::support::TempDir dir;
    const std::string path = dir / "bytesum";
    {
        // 16843010 bytes of 0xFF: one byte past 0xFFFFFFFF / 255.
        std::ofstream out(path, std::ios::binary);
        std::string block(1 << 20, '\xFF');
        for (int i = 0; i < 16; ++i) out << block;
        out << std::string(16843010 - 16 * (1 << 20), '\xFF');
    }
    auto sum = FileByteSum(path);
    ASSERT_TRUE(sum.has_value());
    EXPECT_EQ(ByteSumText(*sum), ByteSumText(static_cast<std::uint32_t>(16843010ULL * 255)));
    std::remove(path.c_str());
    EXPECT_FALSE(FileByteSum(path).has_value());

    struct Case {
        const char* line;
        const char* name;
        const char* code;
    } cases[] = {
        {"@qelgen.exe#0012ABCD", "qelgen.exe", "0012ABCD"},
        {"@1x1/Y121.pgm#00000001", "1x1/Y121.pgm", "00000001"},
        {"@Play#00000001", "Pla", "00000001"},
        {"@a.b#1", "a.b", "1"},
        {"@noHash", "", "@noHash"},
    };
    for (const auto& c : cases) {
        auto e = ParseSysChkLine(c.line);
        ASSERT_TRUE(e.has_value()) << c.line;
        EXPECT_EQ(e->Name, c.name) << c.line;
        EXPECT_EQ(e->Code, c.code) << c.line;
    }
    EXPECT_FALSE(ParseSysChkLine(";@a.bin#00000000").has_value());
    EXPECT_FALSE(ParseSysChkLine("").has_value());
}

}  // namespace
