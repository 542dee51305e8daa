// Voice groups: the item grid, the item operations, the settings panel and the popup menus.
#include <functional>

#include "gui/tests/project_fixture.h"
#include "gui/workbench/main_form.h"

namespace {

using Cells = std::vector<std::string>;

// A group's items are one string in column 5 of its row in SG_GrpList, six characters each: the
// sound's code and a busy digit, 1 for on and 0 for off. "I00011I00020" is sound I0001 with busy
// output, then I0002 without.
class VoiceGroupsTest : public ProjectEditorTest {
  protected:
    // Sounds I0001 to I0003 (a, b and a mute) and group 1 holding the given items.
    void Project(const std::string& items) {
        // The order of adding decides the codes that the tests spell out, so a.wav, b.wav and the
        // mute must keep their places.
        AddFiles({MakeWave("a.wav", 16), MakeWave("b.wav", 16)});
        AddMute("9");
        Form1->SG_GrpList->SetCell(5, 1, items);
        // Selecting the row fills SG_GrpTab from the cell, so the items must be written first.
        Form1->SG_GrpList->SetRow(1);
    }
    // Takes the code column of every row below the title, empty rows included; joined together,
    // the codes give the stored list again.
    std::vector<std::string> Codes() const {
        std::vector<std::string> codes;
        for (int r = 1; r < Form1->SG_GrpTab->RowCount(); ++r)
            codes.push_back(Form1->SG_GrpTab->Cell(5, r));
        return codes;
    }
};

std::string Repeat(const std::string& item, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += item;
    return s;
}

TEST_F(VoiceGroupsTest, ANewGroupAndItsEmptyItemGrid) {
    EXPECT_EQ(Row(Form1->SG_GrpList, 1),
              (Cells{"Group: 001", "Level", "UnHoldable", "Non-Retrigger", "", ""}));
    // One title row and twelve rows for items.
    EXPECT_EQ(Form1->SG_GrpTab->RowCount(), 13);
    EXPECT_EQ(Row(Form1->SG_GrpTab, 0),
              (Cells{"Voice File", "Rate", "Type", "Busy Enable", "", "Code", ""}));
    for (int r = 1; r < 13; ++r) EXPECT_EQ(Row(Form1->SG_GrpTab, r), Cells(7, "")) << r;
}

TEST_F(VoiceGroupsTest, ItemGridRowsFollowTheItemCount) {
    Project("");
    // The counts lie around the point where the grid starts to grow: 11 items need 11 + 2 = 13
    // rows, the minimum, 12 need 14 and 13 need 15. The two extra rows are the title and an empty
    // row at the end.
    for (const int n : {11, 12, 13}) {
        Form1->SG_GrpList->SetCell(5, 1, Repeat("I00011", n));
        // The test changed the cell itself, so it has to ask for the item grid to be filled anew.
        Form1->ShowGroupItems(1);
        EXPECT_EQ(Form1->SG_GrpTab->RowCount(), std::max(13, n + 2)) << n;
        EXPECT_EQ(Row(Form1->SG_GrpTab, Form1->SG_GrpTab->RowCount() - 1), Cells(7, "")) << n;
    }
    // A shorter group empties the rows below its items.
    Form1->SG_GrpList->SetCell(5, 2, "I00031");
    // Group 1 still has its 13 items in 15 rows, so selecting group 2 must both shrink the grid
    // and clear what the longer list left.
    Form1->SG_GrpList->SetRow(2);
    EXPECT_EQ(Form1->SG_GrpTab->RowCount(), 13);
    EXPECT_EQ(Row(Form1->SG_GrpTab, 1),
              (Cells{"Mute: 9 mS", "--", "Mute", "Enable", "", "I00031", ""}));
    EXPECT_EQ(Row(Form1->SG_GrpTab, 2), Cells(7, ""));
}

// Item operations: the item list before, the operation on a row, the list and row count after.
TEST_F(VoiceGroupsTest, ItemOperations) {
    const std::string a = "I00011", b = "I00021", m = "I00031";
    // The row is the current one before the operation and must still be so afterwards, even where
    // the item has moved away from it. The last number is the grid's row count, title and empty
    // end row included: 13 items less one leave 12 + 2 = 14.
    struct Case {
        const char* name;
        std::string before;
        int row;
        std::function<void()> operation;
        std::string after;
        int rows;
    };
    // These click the menu entries without opening the popup, so its enabling and disabling of
    // moves plays no part. Moving the first item up or the last one down must leave the list as it
    // was.
    auto remove = [] { Form1->PMB_GrpRemove->Click(); };
    auto up = [] { Form1->PMB_MoveUp->Click(); };
    auto down = [] { Form1->PMB_MoveDn->Click(); };
    auto busy = [this] { DoubleClick(Form1->SG_GrpTab, Form1->SG_GrpTab->Row()); };
    const std::vector<Case> cases = {
        {"remove the only item", a, 1, remove, "", 13},
        {"remove the middle item", a + b + m, 2, remove, a + m, 13},
        {"remove one of 13", Repeat(a, 12) + b, 13, remove, Repeat(a, 12), 14},
        {"remove the first of 13", b + Repeat(a, 12), 1, remove, Repeat(a, 12), 14},
        {"move up", a + b + m, 3, up, a + m + b, 13},
        {"move the first up", a + b, 1, up, a + b, 13},
        {"move down", a + b + m, 1, down, b + a + m, 13},
        {"move the last down", a + b, 2, down, a + b, 13},
        {"move down in 13", Repeat(a, 12) + b, 12, down, Repeat(a, 11) + b + a, 15},
        {"busy off", a + b, 2, busy, a + "I00020", 13},
        {"busy on", "I00010" + b, 1, busy, a + b, 13},
        {"busy on an empty row", a, 2, busy, a, 13},
    };
    Project("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form1->SG_GrpList->SetCell(5, 1, c.before);
        Form1->ShowGroupItems(1);
        // Comes after the grid is filled, because row 13 exists only once 13 items have made it 15
        // rows long.
        Form1->SG_GrpTab->SetRow(c.row);
        c.operation();
        EXPECT_EQ(Items(1), c.after);
        EXPECT_EQ(Form1->SG_GrpTab->RowCount(), c.rows);
        // The grid shows the list it stored, and the current row stays.
        Cells codes = Codes();
        std::string shown;
        for (const auto& code : codes) shown += code;
        EXPECT_EQ(shown, c.after);
        // After the last of 13 items is removed, row 13 is the empty end row of a 14-row grid and
        // stays current.
        EXPECT_EQ(Form1->SG_GrpTab->Row(), c.row);
    }
    // The busy switch writes the grid's text too.
    Form1->SG_GrpList->SetCell(5, 1, a);
    Form1->ShowGroupItems(1);
    DoubleClick(Form1->SG_GrpTab, 1);
    EXPECT_EQ(Form1->SG_GrpTab->Cell(3, 1), "Disable");
    // Moving the first item down and up again gives the list of before.
    Form1->SG_GrpList->SetCell(5, 1, a + b + m);
    Form1->ShowGroupItems(1);
    Form1->SG_GrpTab->SetRow(1);
    down();
    // The current row did not follow the item down, so the test selects row 2 to move the same
    // item back up.
    Form1->SG_GrpTab->SetRow(2);
    up();
    EXPECT_EQ(Items(1), a + b + m);
}

TEST_F(VoiceGroupsTest, ItemPopupOffersOnlyPossibleMoves) {
    Project("I00011I00021I00031");
    struct Case {
        int row;
        bool opens, up, down;
    };
    // Row 0 is the title and row 4 the empty row after the three items; neither opens the menu. On
    // row 4 the up entry is enabled all the same, since the checks read the entries even where no
    // menu opens.
    const Case cases[] = {{0, false, false, false},
                          {1, true, false, true},
                          {2, true, true, true},
                          {3, true, true, false},
                          {4, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(RightClick(Form1->SG_GrpTab, c.row, Form1->PM_GrpTab), c.opens);
        // The title row can never be current, so there is no selection or move to check.
        if (c.row == 0) continue;
        // A right click selects its row even when no menu follows, as on row 4.
        EXPECT_EQ(Form1->SG_GrpTab->Row(), c.row);
        EXPECT_EQ(Form1->PMB_MoveUp->Enabled(), c.up);
        EXPECT_EQ(Form1->PMB_MoveDn->Enabled(), c.down);
        EXPECT_TRUE(Form1->PMB_GrpRemove->Enabled());
    }
}

TEST_F(VoiceGroupsTest, GroupPopupSelectsTheGroup) {
    Project("I00011");
    // Group 3 is filled without being selected, so b.wav can appear in the item grid only through
    // the right click below.
    Form1->SG_GrpList->SetCell(5, 3, "I00021");
    EXPECT_FALSE(RightClick(Form1->SG_GrpList, 0, Form1->PM_GrpList));
    EXPECT_TRUE(RightClick(Form1->SG_GrpList, 3, Form1->PM_GrpList));
    EXPECT_EQ(Form1->SG_GrpList->Row(), 3);
    EXPECT_EQ(Form1->SG_GrpTab->Cell(0, 1), "b.wav");
}

TEST_F(VoiceGroupsTest, SettingsPanel) {
    Project("");
    // All three settings differ from those of a new group, so the radio groups must show index 1
    // throughout; a panel that opened with defaults would fail.
    Form1->SG_GrpList->SetCell(1, 2, "Edge");
    Form1->SG_GrpList->SetCell(2, 2, "Holdable");
    Form1->SG_GrpList->SetCell(3, 2, "Retrigger");
    Form1->SG_GrpList->SetRow(2);
    DoubleClick(Form1->SG_GrpList, 2);
    EXPECT_TRUE(Form1->PL_GrpSet->Visible());
    EXPECT_FALSE(Form1->SG_GrpList->Enabled());
    EXPECT_EQ((std::vector<int>{Form1->RG_Lvl->ItemIndex(), Form1->RG_Hld->ItemIndex(),
                                Form1->RG_Rtg->ItemIndex()}),
              (std::vector<int>{1, 1, 1}));
    // A choice made before Cancel must not reach the list: the row still says "Edge".
    Form1->RG_Lvl->SetItemIndex(0);
    Form1->BT_GrpSetCnl->Click();
    EXPECT_FALSE(Form1->PL_GrpSet->Visible());
    EXPECT_TRUE(Form1->SG_GrpList->Enabled());
    EXPECT_EQ(Row(Form1->SG_GrpList, 2)[1], "Edge");

    // The menu entry opens the same panel as the double click. Only the level is changed before
    // OK, so the other two settings must come through as they were stored.
    Form1->PMB_GrpEdit->Click();
    Form1->RG_Lvl->SetItemIndex(0);
    Form1->BT_GrpSetOK->Click();
    EXPECT_EQ(Row(Form1->SG_GrpList, 2),
              (Cells{"Group: 002", "Level", "Holdable", "Retrigger", "", ""}));

    // A mode change under the open panel closes it, so that its OK cannot hit another group.
    Form1->PMB_GrpEdit->Click();
    // The mode change also moves the current row from group 2 back to group 1. An OK on a panel
    // left open would then write group 2's settings there.
    Form1->CB_TgMode->Choose(1);
    EXPECT_FALSE(Form1->PL_GrpSet->Visible());
    EXPECT_TRUE(Form1->SG_GrpList->Enabled());
    EXPECT_EQ(Form1->SG_GrpList->Row(), 1);
    EXPECT_EQ(Row(Form1->SG_GrpList, 1)[1], "Level");
    // The captions of the radio groups keep their blanks.
    EXPECT_EQ(Form1->RG_Lvl->title().toStdString(), " Edge ");
    EXPECT_EQ(Form1->RG_Rtg->title().toStdString(), " Retrigger ");
}

TEST_F(VoiceGroupsTest, AnItemWithoutItsSoundCanStillBeRemoved) {
    // Project adds no sound I0077. The grid shows the bare code in place of a name and leaves rate
    // and type empty, while the busy state still comes from the item's last digit.
    Project("I00011I00771");
    EXPECT_EQ(Row(Form1->SG_GrpTab, 2), (Cells{"I0077", "", "", "Enable", "", "I00771", ""}));
    EXPECT_TRUE(RightClick(Form1->SG_GrpTab, 2, Form1->PM_GrpTab));
    Form1->PMB_GrpRemove->Click();
    EXPECT_EQ(Items(1), "I00011");
}

}  // namespace
