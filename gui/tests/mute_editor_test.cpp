// Mute intervals in their editor, and wave rows switched between raw and compressed.
#include <QApplication>
#include <QFocusEvent>
#include <QScrollBar>

#include "gui/tests/project_fixture.h"
#include "gui/workbench/main_form.h"

namespace {

using MuteEditorTest = ProjectEditorTest;
using Cells = std::vector<std::string>;

// The six controls that the open editor disables.
std::vector<bool> ListControlsEnabled() {
    return {Form1->SG_FileList->Enabled(),  Form1->BT_ItemCtl->Enabled(),
            Form1->BT_EditFL->Enabled(),    Form1->BT_Remove->Enabled(),
            Form1->BT_PlayVoice->Enabled(), Form1->CB_ComFmt->Enabled()};
}

TEST_F(MuteEditorTest, AddMuteAndOkAtOnce) {
    Form1->PMB_AddMute->Click();
    EXPECT_TRUE(Form1->GB_MuteTime->Visible());
    EXPECT_EQ(Form1->LE_SilTime->Text(), "1");
    EXPECT_EQ(Form1->LE_SilTime->selectedText().toStdString(), "1");
    // The user clicks elsewhere, say in the groups: the time stays marked.
    QFocusEvent away(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(Form1->LE_SilTime, &away);
    EXPECT_EQ(Form1->LE_SilTime->selectedText().toStdString(), "1");
    EXPECT_EQ(Row(Form1->SG_FileList, 1), (Cells{"", "--", "0", "Mute", "", "", "I0001"}));
    EXPECT_EQ(ListControlsEnabled(), std::vector<bool>(6, false));
    EXPECT_TRUE(Form1->SG_GrpList->Enabled());
    EXPECT_TRUE(Form1->BT_Compile->Enabled());
    // The box opens 40 pixels below the top of the row's cell.
    EXPECT_EQ(Form1->SG_FileList->CellRect(0, 1).Top, 14);
    EXPECT_EQ(Form1->GB_MuteTime->Top(), 14 + 40);

    Form1->BT_MuteTimeSet->Click();
    EXPECT_FALSE(Form1->GB_MuteTime->Visible());
    EXPECT_EQ(Row(Form1->SG_FileList, 1),
              (Cells{"Mute: 1 mS", "--", "0", "Mute", "", "*Mute1", "I0001"}));
    // Remove and Edit are offered on a mute, Play is not.
    EXPECT_EQ(ListControlsEnabled(), (std::vector<bool>{true, true, true, true, false, true}));
    EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(MuteEditorTest, TimesOutsideOneToSixtyThousandAreRefused) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {{"0", false},    {"60001", false}, {"-5", false},  {"abc", false},
                          {"", false},     {" 7", false},    {"$10", false}, {"0x10", false},
                          {"60000", true}, {"0100", true}};
    for (const Case& c : cases) {
        for (const bool byEnter : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (byEnter ? " Enter" : " OK"));
            desktop_.boxes.clear();
            Form1->PMB_AddMute->Click();
            const int row = Form1->SG_FileList->Row();
            Form1->LE_SilTime->SetText(c.text);
            if (byEnter)
                KeyEnter(true, true);
            else
                Form1->BT_MuteTimeSet->Click();
            EXPECT_EQ(Form1->GB_MuteTime->Visible(), !c.accepted);
            if (c.accepted) {
                EXPECT_TRUE(desktop_.boxes.empty());
                EXPECT_EQ(Form1->SG_FileList->Cell(0, row), "Mute: " + std::string(c.text) + " mS");
                Form1->SG_FileList->SetRow(row);
                Form1->BT_Remove->Click();
                continue;
            }
            ASSERT_EQ(desktop_.boxes.size(), 1u);
            EXPECT_EQ(desktop_.boxes[0].caption, "Warning!");
            EXPECT_EQ(desktop_.boxes[0].text, "Mute time must be a number  between 1 to 60,000!");
            EXPECT_EQ(desktop_.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONINFORMATION);
            EXPECT_EQ(Form1->SG_FileList->Cell(0, row), "");
            Form1->BT_MuteTimeCancel->Click();
        }
    }
    EXPECT_EQ(Form1->SG_FileList->RowCount(), 23);
}

TEST_F(MuteEditorTest, EnterActsOnlyWhenItsPressWasInTheEdit) {
    Form1->PMB_AddMute->Click();
    Form1->LE_SilTime->SetText("0");
    // The release of an Enter that closed a box elsewhere: nothing happens.
    KeyEnter(false, true);
    EXPECT_TRUE(desktop_.boxes.empty());
    // A whole Enter in the edit: the warning; the Enter that closes it does not bring it back.
    desktop_.onMessageBox = [this](const vcl::MessageBoxRequest&) {
        desktop_.onMessageBox = nullptr;
        KeyEnter(false, true);
    };
    KeyEnter(true, true);
    EXPECT_EQ(desktop_.boxes.size(), 1u);
    Form1->LE_SilTime->SetText("20");
    KeyEnter(true, true);
    EXPECT_FALSE(Form1->GB_MuteTime->Visible());
    EXPECT_EQ(Form1->SG_FileList->Cell(0, 1), "Mute: 20 mS");
}

TEST_F(MuteEditorTest, SameMuteQuestion) {
    AddMute("100");
    // Cancel: the editor stays open on the new row with its text selected.
    desktop_.answers = {vcl::IDCANCEL};
    AddMute("100");
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].caption, "Error!");
    EXPECT_EQ(desktop_.boxes[0].text, "Same mute has been added! Remove this one?");
    EXPECT_EQ(desktop_.boxes[0].flags, vcl::MB_OKCANCEL | vcl::MB_ICONINFORMATION);
    EXPECT_TRUE(Form1->GB_MuteTime->Visible());
    EXPECT_EQ(Form1->LE_SilTime->selectedText().toStdString(), "100");
    EXPECT_EQ(Form1->SG_FileList->Cell(0, 2), "Mute: 100 mS");
    // OK: the new row goes and the editor closes.
    desktop_.answers = {vcl::IDOK};
    Form1->BT_MuteTimeSet->Click();
    EXPECT_FALSE(Form1->GB_MuteTime->Visible());
    EXPECT_EQ(Form1->SG_FileList->Cell(6, 2), "");
    EXPECT_EQ(Form1->SG_FileList->RowCount(), 24);
    // The same length typed differently is another mute.
    AddMute("0100");
    EXPECT_EQ(desktop_.boxes.size(), 2u);
    EXPECT_EQ(Form1->SG_FileList->Cell(5, 2), "*Mute0100");
}

TEST_F(MuteEditorTest, EditingAnExistingMuteLosesNothingOnCancel) {
    AddMute("250");
    AddToGroup(1, 1);
    Form1->SG_FileList->SetRow(1);
    Form1->BT_EditFL->Click();
    EXPECT_EQ(Form1->LE_SilTime->Text(), "250");
    Form1->BT_MuteTimeSet->Click();  // OK without a change
    EXPECT_EQ(Row(Form1->SG_FileList, 1),
              (Cells{"Mute: 250 mS", "--", "0", "Mute", "", "*Mute250", "I0001"}));

    // Retimed to a duplicate, the question cancelled, then the editor cancelled: as before.
    AddMute("300");
    Form1->SG_FileList->SetRow(1);
    Form1->PMB_FileEdit->Click();
    Form1->LE_SilTime->SetText("300");
    desktop_.answers = {vcl::IDCANCEL};
    Form1->BT_MuteTimeSet->Click();
    EXPECT_EQ(Form1->SG_FileList->Cell(0, 1), "Mute: 300 mS");
    Form1->BT_MuteTimeCancel->Click();
    EXPECT_FALSE(Form1->GB_MuteTime->Visible());
    EXPECT_EQ(Row(Form1->SG_FileList, 1),
              (Cells{"Mute: 250 mS", "--", "0", "Mute", "", "*Mute250", "I0001"}));
    EXPECT_EQ(Items(1), "I00011");
    EXPECT_EQ(Form1->SG_GrpTab->Cell(0, 1), "Mute: 250 mS");
}

TEST_F(MuteEditorTest, FormatSwitchesReadTheFileAgain) {
    const std::string a = MakeWave("a.wav", 8000);
    const std::string b = MakeWave("b.wav", 8000);
    AddFiles({a, b});
    AddMute("10");
    Form1->SG_FileList->SetRow(1);
    Form1->BT_EditFL->Click();
    EXPECT_EQ(Row(Form1->SG_FileList, 1)[2], "4004");
    EXPECT_EQ(Row(Form1->SG_FileList, 1)[3], "4-bit ADPCM");

    // u-Law: only the compressed row changes; raw rows and mutes keep their cells.
    Form1->CB_ComFmt->Choose(1);
    EXPECT_EQ(Row(Form1->SG_FileList, 1)[2], "5014");
    EXPECT_EQ(Row(Form1->SG_FileList, 1)[3], "5-bit u-Law");
    EXPECT_EQ(Row(Form1->SG_FileList, 2)[3], "8-bit PCM");
    EXPECT_EQ(Row(Form1->SG_FileList, 3),
              (Cells{"Mute: 10 mS", "--", "0", "Mute", "", "*Mute10", "I0003"}));

    // The file changed on disk: the next switch takes its new size; a file gone counts as 0.
    MakeWave("a.wav", 64);
    Form1->BT_EditFL->Click();
    EXPECT_EQ(Row(Form1->SG_FileList, 1)[2], "64");
    EXPECT_EQ(Row(Form1->SG_FileList, 1)[3], "8-bit PCM");
    std::remove(a.c_str());
    Form1->BT_EditFL->Click();
    EXPECT_EQ(Row(Form1->SG_FileList, 1)[2], "14");
    EXPECT_EQ(desktop_.boxes.size(), 0u);
}

TEST_F(MuteEditorTest, EditorOverARowScrolledOutOfView) {
    for (int i = 1; i <= 12; ++i) AddMute(std::to_string(i));
    Form1->SG_FileList->SetRow(3);
    // The list scrolled to its end: row 3 lies under the title row or above it.
    Form1->SG_FileList->verticalScrollBar()->setValue(
        Form1->SG_FileList->verticalScrollBar()->maximum());
    ASSERT_EQ(Form1->SG_FileList->CellRect(0, 3).Top, 0);
    EXPECT_EQ(Form1->SG_FileList->CellRect(0, 0).Top, 0);
    EXPECT_GT(Form1->SG_FileList->CellRect(0, 0).Bottom, 0);  // the title row stays in view
    Form1->BT_EditFL->Click();
    EXPECT_EQ(Form1->GB_MuteTime->Top(), 40);
    EXPECT_EQ(Form1->LE_SilTime->Text(), "3");
    Form1->BT_MuteTimeCancel->Click();
}

}  // namespace
