/*
 * Runs the workbench's main form against a small installation written to disk and checks how one
 * choice leads to the next. The chosen device, a section of setup.ini, decides the output list and
 * the offered trigger modes; the device's digit and the mode's code then name the mode file that
 * fills the I/O table and sets the number of groups. A test that starts the workbench repeatedly
 * resets app_ between rounds. The last test checks the name and path functions without a form.
 */
#include <filesystem>

#include "gui/tests/fixture.h"
#include "gui/workbench/main_form.h"
#include "soundproject/catalogue/trigger_modes.h"

namespace {

class OutputAndModeTest : public WorkbenchTest {
  protected:
    // Only writes files; each test starts the workbench itself, so it can replace a file first.
    void SetUp() override {
        WorkbenchTest::SetUp();
        // Pack is a bit set of trigger modes: 3 (bits 0 and 1) offers Key Single and Key
        // Sequential, 2 only the latter, 0 none. Vout counts the PWM levels and Cout=1 adds
        // COUT[DAC], so Y1 gets four outputs, Z1 one and Z2 none.
        WriteFile("setup.ini",
                  "[System]\nSysChk=0\n"
                  "[Y1]\nSymbol=Q3K10\nSize=10240\nVout=3\nCout=1\nPack=3\n"
                  "[Y2]\nSymbol=Q3K21\nVout=0\nCout=1\nPack=48\n"
                  "[Z1]\nSymbol=Q10\nVout=1\nPack=2\n"
                  "[Z2]\nSymbol=Q21\nPack=0\n");
        // Both series share the folder of a digit.
        WriteFile("bin/1x1/1x1.ini",
                  "[Global]\nFixed=1\nMaxSec=8\n"
                  "[Line0]\nCell00=Pin\nCell10=VDD\n[Line1]\nCell00=K1\n");
        WriteFile("bin/1x2/1x2.ini", "[Global]\nFixed=0\nMaxSec=4\n[Line1]\nCell05=SEQ\n");
        WriteFile("bin/2x8/2x8.ini", "[Global]\nMaxSec=12\n");
    }

    std::vector<std::string> GroupRow(int row) const {
        std::vector<std::string> cells;
        for (int c = 0; c < 6; ++c) cells.push_back(Form1->SG_GrpList->Cell(c, row));
        return cells;
    }

    void ChooseDevice(const std::string& symbol) {
        Form1->CB_Device->Choose(Form1->CB_Device->ItemsIndexOf(symbol));
    }
    void ChooseMode(const std::string& mode) {
        Form1->CB_TgMode->Choose(Form1->CB_TgMode->ItemsIndexOf(mode));
    }
};

TEST_F(OutputAndModeTest, StartUpSelectsTheFirstDeviceOutputAndMode) {
    StartWorkbench();
    ASSERT_TRUE(Form1->isVisible());
    EXPECT_EQ(Form1->PC_PageSelect->ActivePage(), Form1->Compile);
    EXPECT_EQ(Items(Form1->CB_VoutSel),
              (std::vector<std::string>{"VOUT[PWM] - Level 1", "VOUT[PWM] - Level 2",
                                        "VOUT[PWM] - Level 3", "COUT[DAC]"}));
    EXPECT_EQ(Form1->CB_VoutSel->ItemIndex(), 0);
    EXPECT_EQ(Items(Form1->CB_TgMode), (std::vector<std::string>{"Key Single", "Key Sequential"}));
    EXPECT_EQ(Form1->GetTriggerModeCode(nullptr), "1");
    // The I/O table of 1x1: every cell rewritten, the title row fixed.
    EXPECT_EQ(Form1->SG_IOSetting->FixedRows(), 1);
    EXPECT_EQ(Form1->SG_IOSetting->Cell(0, 0), "Pin");
    EXPECT_EQ(Form1->SG_IOSetting->Cell(10, 0), "VDD");
    EXPECT_EQ(Form1->SG_IOSetting->Cell(0, 1), "K1");
    EXPECT_EQ(Form1->SG_IOSetting->Cell(5, 1), "");
    ASSERT_EQ(Form1->SG_GrpList->RowCount(), 9);
    EXPECT_EQ(Form1->SG_GrpList->FixedRows(), 1);
    EXPECT_EQ(Form1->SG_GrpList->Row(), 1);
    EXPECT_EQ(GroupRow(0),
              (std::vector<std::string>{"Group", "Edge", "Holdable", "ReTrigger", "", "ItemList"}));
    EXPECT_EQ(GroupRow(8), (std::vector<std::string>{"Group: 008", "Level", "UnHoldable",
                                                     "Non-Retrigger", "", ""}));
}

TEST_F(OutputAndModeTest, DeviceChangeKeepsAModeOnlyWhereOffered) {
    StartWorkbench();
    ChooseMode("Key Sequential");
    EXPECT_EQ(Form1->SG_IOSetting->FixedRows(), 0);
    // 1x2.ini has no [Line0], so the "Pin" that 1x1.ini put here must be gone.
    EXPECT_EQ(Form1->SG_IOSetting->Cell(0, 0), "");
    EXPECT_EQ(Form1->SG_IOSetting->Cell(5, 1), "SEQ");
    // Index 2 is Level 3, which the next device, with its single level, doesn't have.
    Form1->CB_VoutSel->SetItemIndex(2);

    ChooseDevice("Q10");  // offers Key Sequential too: kept; the output goes back to the first
    EXPECT_EQ(Form1->CB_TgMode->Text(), "Key Sequential");
    EXPECT_EQ(Items(Form1->CB_VoutSel), (std::vector<std::string>{"VOUT[PWM] - Level 1"}));
    EXPECT_EQ(Form1->CB_VoutSel->ItemIndex(), 0);

    ChooseDevice("Q3K21");  // Pack 48: bits 4 and 5, in bit order
    EXPECT_EQ(Items(Form1->CB_TgMode),
              (std::vector<std::string>{"Address Trigger", "CPU Serial Command"}));
    EXPECT_EQ(Form1->CB_TgMode->Text(), "Address Trigger");
    // The code can't be computed from the bit's position: bit 4 has code 8, while bit 5 has code
    // 5.
    EXPECT_EQ(Form1->GetTriggerModeCode(nullptr), "8");
    EXPECT_EQ(Items(Form1->CB_VoutSel), (std::vector<std::string>{"COUT[DAC]"}));
    // 2x8.ini: twelve groups, named with three digits.
    ASSERT_EQ(Form1->SG_GrpList->RowCount(), 13);
    EXPECT_EQ(Form1->SG_GrpList->Cell(0, 12), "Group: 012");

    // A device without modes: the lists empty, table and groups stay as they were.
    ChooseDevice("Q21");
    // Pack=0 offers nothing, so no mode file is named and nothing resizes the grid: it keeps the
    // 13 rows of 2x8.ini.
    EXPECT_EQ(Form1->CB_TgMode->ItemsCount(), 0);
    EXPECT_EQ(Form1->CB_TgMode->ItemIndex(), -1);
    EXPECT_EQ(Form1->CB_VoutSel->ItemsCount(), 0);
    EXPECT_EQ(Form1->GetTriggerModeCode(nullptr), "");
    EXPECT_EQ(Form1->SG_GrpList->RowCount(), 13);

    ChooseDevice("Q3K21");
    ChooseMode("CPU Serial Command");  // 2x5.ini is missing: one group
    EXPECT_EQ(Form1->GetTriggerModeCode(nullptr), "5");
    EXPECT_EQ(Form1->SG_GrpList->RowCount(), 2);
}

TEST_F(OutputAndModeTest, GroupsKeptDroppedAndAddedAcrossModes) {
    StartWorkbench();
    ASSERT_EQ(Form1->SG_GrpList->RowCount(), 9);
    // Row 0 holds the titles, so groups start at row 1. The values differ from the defaults to
    // show later which rows were kept and which made anew.
    for (int g = 1; g <= 8; ++g) {
        Form1->SG_GrpList->SetCell(1, g, "Edge");
        Form1->SG_GrpList->SetCell(5, g, "I00011");
    }
    ChooseMode("Key Sequential");  // MaxSec 4
    ASSERT_EQ(Form1->SG_GrpList->RowCount(), 5);
    EXPECT_EQ(GroupRow(4), (std::vector<std::string>{"Group: 004", "Edge", "UnHoldable",
                                                     "Non-Retrigger", "", "I00011"}));
    ChooseMode("Key Single");  // MaxSec 8 again: 5 to 8 come back empty
    ASSERT_EQ(Form1->SG_GrpList->RowCount(), 9);
    // Group 4 was never cut off and keeps its items; groups 5 to 8 were dropped at MaxSec 4, and
    // growing the grid doesn't restore them.
    EXPECT_EQ(GroupRow(4)[5], "I00011");
    EXPECT_EQ(GroupRow(5), (std::vector<std::string>{"Group: 005", "Level", "UnHoldable",
                                                     "Non-Retrigger", "", ""}));
    EXPECT_EQ(GroupRow(8)[1], "Level");
}

TEST_F(OutputAndModeTest, ModeFileValuesAtTheirLimits) {
    // rows is the group count plus the title row. The count is held between 1 and 9999: 1000 gives
    // 1001 rows, while 2147483647, where adding the title row would overflow an int, gives 10000.
    // A missing Fixed counts as 1.
    struct Case {
        const char* global;
        int rows;
        const char* lastName;
        int fixed;
    } cases[] = {
        {"", 2, "Group: 001", 1},                   // missing keys: defaults
        {"MaxSec=0\nFixed=1", 2, "Group: 001", 1},  // at least one group
        {"MaxSec=-3", 2, "Group: 001", 1},
        {"MaxSec=1000", 1001, "Group: 1000", 1},
        {"MaxSec=2147483647", 10000, "Group: 9999", 1},  // no overflow, no endless grid
        {"Fixed=2", 2, "Group: 001", 1},                 // two rows hold one title row at most
        {"Fixed=-1", 2, "Group: 001", 0},
    };
    for (const auto& c : cases) {
        WriteFile("bin/1x1/1x1.ini", std::string("[Global]\n") + c.global + "\n");
        StartWorkbench();
        EXPECT_EQ(Form1->SG_GrpList->RowCount(), c.rows) << c.global;
        EXPECT_EQ(Form1->SG_GrpList->Cell(0, c.rows - 1), c.lastName) << c.global;
        EXPECT_EQ(Form1->SG_IOSetting->FixedRows(), c.fixed) << c.global;
        EXPECT_TRUE(desktop_.boxes.empty()) << c.global;
        // Ends this workbench so that the next round starts a new one with the rewritten file.
        app_.reset();
    }
    // No mode file at all: one title row, one group, an empty table, no message.
    std::filesystem::remove_all(folder_ + "bin/1x1");
    StartWorkbench();
    EXPECT_EQ(Form1->SG_GrpList->RowCount(), 2);
    EXPECT_EQ(Form1->SG_IOSetting->Cell(0, 0), "");
    EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(OutputAndModeTest, OutputLevelsHeldToASaneCount) {
    // items counts the levels plus COUT[DAC]: 98 gives 99 items, 99 and 2147483647 both give 100,
    // and -5 leaves COUT[DAC] alone, marked by a null lastLevel.
    struct Case {
        const char* vout;
        int items;
        const char* lastLevel;
    } cases[] = {
        {"2147483647", 100, "VOUT[PWM] - Level 99"},  // no overflow, no endless list
        {"99", 100, "VOUT[PWM] - Level 99"},
        {"98", 99, "VOUT[PWM] - Level 98"},
        {"-5", 1, nullptr},
    };
    for (const auto& c : cases) {
        WriteFile("setup.ini",
                  std::string("[System]\nSysChk=0\n[Y1]\nSymbol=Q\nPack=1\nCout=1\nVout=") +
                      c.vout + "\n");
        StartWorkbench();
        const auto items = Items(Form1->CB_VoutSel);
        // Has to stop the test on a mismatch, since back() and the index size() - 2 below need a
        // long enough list.
        ASSERT_EQ(items.size(), static_cast<size_t>(c.items)) << c.vout;
        EXPECT_EQ(items.back(), "COUT[DAC]") << c.vout;
        if (c.lastLevel) {
            EXPECT_EQ(items[items.size() - 2], c.lastLevel) << c.vout;
        }
        app_.reset();
    }
}

TEST_F(OutputAndModeTest, ApplicationNoteOpensThePdfOfDeviceAndMode) {
    StartWorkbench();
    Form1->BT_AppNote->Click();
    ChooseDevice("Q10");  // offers Key Sequential only
    Form1->BT_AppNote->Click();
    ChooseDevice("Q21");  // no mode: nothing to open
    Form1->BT_AppNote->Click();
    // The folder drops the section's letter but the PDF's name keeps it: Y1 with code 1 gives
    // 1x1/Y1x1.pdf. Q10 lacks Key Single, so its first mode, code 2, names Z1x2.pdf; Q21 adds no
    // entry.
    EXPECT_EQ(desktop_.opened, (std::vector<std::string>{folder_ + "bin/1x1/Y1x1.pdf",
                                                         folder_ + "bin/1x2/Z1x2.pdf"}));
    // A failure to open it is shown over the main window.
    EXPECT_EQ(desktop_.openOwners, (std::vector<QWidget*>{Form1, Form1}));
}

TEST(ModeFileNames, FormedFromSectionModeAndCompression) {
    EXPECT_EQ(ModeFolder("Y2", "8"), "2x8");
    EXPECT_EQ(ModeIniPath("/q/", "Y2", "8"), "/q/bin/2x8/2x8.ini");
    // A template's name is section, compression digit and mode code: index 1 gives digit 7, so Z1,
    // 7 and 1 make Z171, and index 0 gives digit 2, hence Y121.
    EXPECT_EQ(TemplateName("Z1", CompressionDigit(1), "1"), "Z171");
    EXPECT_EQ(ProgramTemplatePath("/q/", "Z1", CompressionDigit(1), "1"), "/q/bin/1x1/Z171.pgm");
    EXPECT_EQ(ProgramTemplatePath("/q/", "Y1", CompressionDigit(0), "1"), "/q/bin/1x1/Y121.pgm");
    EXPECT_EQ(AppNotePdfPath("/q/", "Z1", "1"), "/q/bin/1x1/Z1x1.pdf");
    EXPECT_EQ(AppNotePdfName("Y2", "8"), "Y2x8.pdf");
    EXPECT_EQ(ModeIniPath("/q/", "Z1", "1"), ModeIniPath("/q/", "Y1", "1"));
    // Unknown input gives an empty result: an index of -1, mode bits 6 to 15, or a mode name in
    // the wrong case.
    EXPECT_EQ(CompressionDigit(-1), "");
    EXPECT_EQ(TriggerModeItems(0xFFC0), std::vector<std::string>{});
    EXPECT_EQ(TriggerModeCodeOf("key single"), "");
    EXPECT_EQ(OutputStageItems(0, 0), std::vector<std::string>{});
}

}  // namespace
