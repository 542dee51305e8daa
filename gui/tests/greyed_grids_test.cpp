// The sound list under the open mute editor and the group list under the open group settings are
// greyed: the user's clicks on them neither move their current row nor open their menus, so that
// the editor and the settings act on the row they were opened on.
#include <QApplication>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

#include "gui/tests/project_fixture.h"
#include "gui/tests/real_input.h"
#include "gui/workbench/main_form.h"

namespace {

using Cells = std::vector<std::string>;
using Rows = std::vector<Cells>;

class GreyedGridTest : public ProjectEditorTest {
  protected:
    // Sounds a.wav, b.wav and a mute of 9 ms (I0001 to I0003); group 1 holds all three, group 2
    // holds b.wav.
    void MakeProject() {
        AddFiles({MakeWave("a.wav", 16), MakeWave("b.wav", 16)});
        AddMute("9");
        Form1->SG_GrpList->SetCell(5, 1, "I00011I00021I00031");
        Form1->SG_GrpList->SetCell(5, 2, "I00021");
        Form1->SG_FileList->SetRow(1);
    }
    Rows AllRows(vcl::TStringGrid* grid) const {
        Rows rows;
        for (int r = 0; r < grid->RowCount(); ++r) rows.push_back(Row(grid, r));
        return rows;
    }
    // A click on a row's first cell, well after the click before.
    void ClickRow(vcl::TStringGrid* grid, int row, Qt::MouseButton button = Qt::LeftButton) {
        const vcl::TRect cell = grid->CellRect(0, row);
        const QPoint at((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
        // The editor or the panel leaves the row in sight.
        ASSERT_EQ(QApplication::widgetAt(grid->viewport()->mapToGlobal(at)), grid->viewport())
            << "row " << row;
        ClickAt(grid->viewport(), at, time_ += 2000, button);
    }
    // A click on a button's caption, well after the click before.
    void Click(QWidget* button) { ClickAt(button, QPoint(20, 12), time_ += 2000); }
    // The mute time typed over the marked one.
    void TypeMuteTime(const char* time) {
        Form1->LE_SilTime->SelectAll();
        QTest::keyClicks(Form1->LE_SilTime, time);
    }

    int time_ = 400000;
};

// The mute editor opened on a new mute (Add > Mute) or on the mute of row 3 (Edit), a click on
// another row of the greyed list, then the editor closed with a time and OK, or with Cancel.
struct MuteEdit {
    const char* name;
    bool newMute;
    int clickedRow;
    Qt::MouseButton button;
    const char* time;  // nullptr: Cancel
};

void PrintTo(const MuteEdit& edit, std::ostream* os) {
    *os << edit.name;
}

class GreyedSoundListTest : public GreyedGridTest, public ::testing::WithParamInterface<MuteEdit> {
  protected:
    // Opens the editor and returns its row.
    int OpenEditor(bool newMute) {
        if (!newMute) {
            Form1->SG_FileList->SetRow(3);
            Click(Form1->BT_EditFL);
            return 3;
        }
        Click(Form1->BT_ItemCtl);
        QMenu* add = Form1->PM_ItemSelect;
        EXPECT_TRUE(add->isVisible());
        ClickAt(add, add->actionGeometry(add->actions()[1]).center(), time_ += 2000);
        return 4;
    }
};

TEST_P(GreyedSoundListTest, TheEditorWritesOnlyTheRowItWasOpenedOn) {
    const MuteEdit& c = GetParam();
    MakeProject();
    vcl::TStringGrid* list = Form1->SG_FileList;
    Rows sounds = AllRows(list);
    const Rows groups = AllRows(Form1->SG_GrpList);
    const int row = OpenEditor(c.newMute);
    ASSERT_TRUE(Form1->GB_MuteTime->Visible());
    ASSERT_EQ(list->Row(), row);

    ClickRow(list, c.clickedRow, c.button);
    EXPECT_EQ(list->Row(), row);
    EXPECT_FALSE(Form1->PM_FileList->isVisible());
    Form1->PM_FileList->hide();
    if (c.time) {
        TypeMuteTime(c.time);
        Click(Form1->BT_MuteTimeSet);
        const std::string time = c.time;
        const Cells mute{"Mute: " + time + " mS",     "--", "0", "Mute", "", "*Mute" + time,
                         "I000" + std::to_string(row)};
        if (c.newMute)
            sounds.insert(sounds.begin() + row, mute);
        else
            sounds[static_cast<size_t>(row)] = mute;
    } else {
        Click(Form1->BT_MuteTimeCancel);
    }
    EXPECT_FALSE(Form1->GB_MuteTime->Visible());
    EXPECT_EQ(AllRows(list), sounds);
    EXPECT_EQ(AllRows(Form1->SG_GrpList), groups);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, GreyedSoundListTest,
    ::testing::Values(MuteEdit{"NewMuteClickOnASoundCancel", true, 1, Qt::LeftButton, nullptr},
                      MuteEdit{"NewMuteRightClickOnASoundOk", true, 1, Qt::RightButton, "25"},
                      MuteEdit{"EditedMuteClickOnABlankRowOk", false, 10, Qt::LeftButton, "40"}),
    [](const ::testing::TestParamInfo<MuteEdit>& edit) { return std::string(edit.param.name); });

// Eight groups: the last ones lie below the settings panel, in sight and greyed.
TEST_F(GreyedGridTest, TheGroupSettingsGoToTheGroupTheyWereOpenedOn) {
    MakeProject();
    Form1->CB_TgMode->Choose(1);
    vcl::TStringGrid* groups = Form1->SG_GrpList;
    ASSERT_EQ(groups->RowCount(), 9);
    groups->SetCell(5, 1, "I00011");
    groups->SetCell(5, 8, "I00021");
    Rows before = AllRows(groups);
    // A double click on group 1 opens its settings.
    const vcl::TRect first = groups->CellRect(0, 1);
    const QPoint at(first.Left + 20, first.Top + 5);
    ClickAt(groups->viewport(), at, time_ += 2000);
    ClickAt(groups->viewport(), at, time_ += 150);
    ASSERT_TRUE(Form1->PL_GrpSet->Visible());
    ASSERT_EQ(groups->Row(), 1);

    ClickRow(groups, 8);
    EXPECT_EQ(groups->Row(), 1);
    ClickRow(groups, 8, Qt::RightButton);
    EXPECT_FALSE(Form1->PM_GrpList->isVisible());
    Form1->PM_GrpList->hide();
    EXPECT_EQ(groups->Row(), 1);
    EXPECT_EQ(Form1->SG_GrpTab->Cell(0, 1), "a.wav");
    QRadioButton* edge = Form1->RG_Lvl->findChildren<QRadioButton*>()[1];
    ClickAt(edge, QPoint(6, edge->height() / 2), time_ += 2000);
    Click(Form1->BT_GrpSetOK);
    EXPECT_FALSE(Form1->PL_GrpSet->Visible());
    before[1][1] = "Edge";
    EXPECT_EQ(AllRows(groups), before);
}

}  // namespace
