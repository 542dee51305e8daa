// The memory gauge on the Compiler page: the estimate of the real grids against the chosen chip,
// and which edits bring it up to date.
#include <functional>

#include "gui/tests/project_fixture.h"
#include "gui/workbench/main_form.h"

namespace {

using MemoryUsageTest = ProjectEditorTest;

void ChooseDevice(const std::string& symbol) {
    Form1->CB_Device->Choose(Form1->CB_Device->ItemsIndexOf(symbol));
}

TEST_F(MemoryUsageTest, WorkedNumbersOnTheForm) {
    // Q3K10, Key Single: 4 empty groups, Offset 600 by default.
    EXPECT_EQ(Form1->CG_MemUsg->MaxValue(), 65536);
    EXPECT_EQ(Form1->CG_MemUsg->Progress(), 1536 + 48 + 4 * 12);
    EXPECT_EQ(Form1->LB_MemUsg->Caption(), "Memory Usage: 2%");
    EXPECT_EQ(Form1->LB_MemUsg->FontColor(), vcl::clBlue);
    EXPECT_TRUE(Form1->BT_Compile->Enabled());

    // Two sounds of 1000 and 2500 bytes, one group holding three items (one sound twice).
    AddFiles({MakeWave("a.wav", 1000), MakeWave("b.wav", 2500)});
    AddToGroup(1, 1);
    AddToGroup(2, 1);
    AddToGroup(1, 1);
    EXPECT_EQ(Form1->CG_MemUsg->Progress(), 1536 + 48 + 3500 + 4 + 24 + 3 * 12);

    // Key Sequential: eight groups and Offset "1000" read as hexadecimal.
    Form1->CB_TgMode->Choose(1);
    EXPECT_EQ(Form1->CG_MemUsg->Progress(), 4096 + 48 + 3500 + 4 + 24 + 7 * 12);
}

TEST_F(MemoryUsageTest, CompileOnlyWhileTheEstimatePlusSixteenStaysBelowTheRom) {
    // Q3K21 has 20000 bytes and 2 empty groups, and its mode file's Offset "zz" counts as 0x600:
    // E = 1608 before the wave.
    ChooseDevice("Q3K21");
    struct Case {
        std::uint32_t dataSize;
        bool fits;
        const char* label;
    };
    const Case cases[] = {{20000 - 1608 - 17, true, "Memory Usage: 99%"},
                          {20000 - 1608 - 16, false, "Memory Usage: 99%"},
                          {40000, false, "Memory Usage: 208%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataSize);
        AddFiles({MakeWave("w" + std::to_string(c.dataSize) + ".wav", c.dataSize)});
        EXPECT_EQ(Form1->BT_Compile->Enabled(), c.fits);
        EXPECT_EQ(Form1->LB_MemUsg->FontColor(), c.fits ? vcl::clBlue : vcl::clRed);
        EXPECT_EQ(Form1->LB_MemUsg->Caption(), c.label);
        Form1->BT_Remove->Click();
    }
    // A bar that cannot hold the estimate is full.
    AddFiles({MakeWave("big.wav", 40000)});
    EXPECT_EQ(Form1->CG_MemUsg->Progress(), 20000);
}

TEST_F(MemoryUsageTest, ADeviceWithoutSizeCannotCompile) {
    // No size: red, no Compile, and no percentage against the previous chip's size.
    ChooseDevice("QNONE");
    EXPECT_EQ(Form1->LB_MemUsg->Caption(), "Memory Usage: --%");
    EXPECT_EQ(Form1->LB_MemUsg->FontColor(), vcl::clRed);
    EXPECT_FALSE(Form1->BT_Compile->Enabled());
    EXPECT_EQ(Form1->CG_MemUsg->MaxValue(), 65536);
    EXPECT_EQ(Form1->CG_MemUsg->Progress(), 1536 + 48 + 4 * 12);

    ChooseDevice("Q3K10");
    EXPECT_EQ(Form1->LB_MemUsg->Caption(), "Memory Usage: 2%");
    EXPECT_TRUE(Form1->BT_Compile->Enabled());
}

// Each edit of the project either brings the label up to date or leaves it as it was.
TEST_F(MemoryUsageTest, WhichEditsUpdateTheEstimate) {
    const std::string wave = MakeWave("a.wav", 800);
    AddFiles({wave});
    AddMute("100");
    AddToGroup(1, 1);
    AddToGroup(2, 1);
    struct Case {
        const char* edit;
        std::function<void()> run;
        bool updates;
    };
    const std::vector<Case> cases = {
        {"add a wave", [&] { AddFiles({MakeWave("b.wav", 80)}); }, true},
        {"add a sound to a group", [&] { AddToGroup(1, 2); }, true},
        {"switch a sound's format",
         [&] {
             Form1->SG_FileList->SetRow(1);
             Form1->BT_EditFL->Click();
         },
         true},
        {"change the compression format", [&] { Form1->CB_ComFmt->Choose(1); }, true},
        {"remove a sound",
         [&] {
             Form1->SG_FileList->SetRow(3);
             Form1->BT_Remove->Click();
         },
         true},
        {"remove a group item",
         [&] {
             Form1->SG_GrpList->SetRow(2);
             Form1->SG_GrpTab->SetRow(1);
             Form1->PMB_GrpRemove->Click();
         },
         true},
        {"cancel a new mute",
         [&] {
             Form1->PMB_AddMute->Click();
             Form1->BT_MuteTimeCancel->Click();
         },
         true},
        {"drop a duplicate mute by OK",
         [&] {
             desktop_.answers = {vcl::IDOK};
             AddMute("100");
         },
         true},
        {"device change", [&] { ChooseDevice("Q3K10"); }, true},
        {"mode change", [&] { Form1->CB_TgMode->Choose(0); }, true},
        {"add a mute", [&] { AddMute("200"); }, false},
        {"retime a mute",
         [&] {
             Form1->SG_FileList->SetRow(2);
             Form1->BT_EditFL->Click();
             Form1->LE_SilTime->SetText("300");
             Form1->BT_MuteTimeSet->Click();
         },
         false},
        {"move an item",
         [&] {
             Form1->SG_GrpList->SetRow(1);
             Form1->SG_GrpTab->SetRow(1);
             Form1->PMB_MoveDn->Click();
         },
         false},
        {"switch an item's busy output", [&] { DoubleClick(Form1->SG_GrpTab, 1); }, false},
        {"choose an output stage", [&] { Form1->CB_VoutSel->Choose(2); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        Form1->LB_MemUsg->SetCaption("stale");
        c.run();
        EXPECT_EQ(Form1->LB_MemUsg->Caption() != "stale", c.updates);
    }
    EXPECT_EQ(Items(1), "I00020I00011");  // moved down, then its busy output switched off
}

}  // namespace
