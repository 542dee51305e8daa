// The project editor's grids under a user's clicks, wheel, scroll bar and keyboard.
#include <QApplication>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "gui/tests/project_fixture.h"
#include "gui/tests/real_input.h"
#include "gui/workbench/main_form.h"

namespace {

class GridInputTest : public ProjectEditorTest {
  protected:
    void AddSounds(int n) {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) paths.push_back(MakeWave("s" + std::to_string(i) + ".wav", 8));
        AddFiles(paths);
    }
};

void TurnWheel(vcl::TStringGrid* grid, int notches) {
    const QPointF at = grid->viewport()->rect().center();
    QWheelEvent e(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &e);
}

// A click in the scroll bar's groove below (or above) its handle: a page down (or up).
void ClickScrollBarGroove(vcl::TStringGrid* grid, bool down) {
    QScrollBar* bar = grid->verticalScrollBar();
    const int arrow = bar->width();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      QPoint(bar->width() / 2, down ? bar->height() - arrow - 2 : arrow + 2));
}

// The first row below the title starts right under it, and at the end of the range the last
// row is whole.
void ExpectWholeRows(vcl::TStringGrid* grid, const std::string& after) {
    QApplication::processEvents();
    const int title = grid->rowHeight(0);
    const QModelIndex top = grid->indexAt(QPoint(1, title));
    ASSERT_TRUE(top.isValid()) << after;
    EXPECT_EQ(grid->visualRect(top).top(), title) << after << ": row " << top.row();
    const QRect last = grid->visualRect(grid->model()->index(grid->RowCount() - 1, 0));
    if (grid->verticalScrollBar()->value() == grid->verticalScrollBar()->maximum()) {
        EXPECT_LE(last.bottom() + 1, grid->viewport()->height()) << after;
        EXPECT_GE(last.top(), title) << after;
    }
}

TEST_F(GridInputTest, TheSoundListScrollsByWholeRows) {
    AddSounds(40);
    vcl::TStringGrid* list = Form1->SG_FileList;
    ASSERT_EQ(list->RowCount(), 63);
    QScrollBar* bar = list->verticalScrollBar();
    struct Gesture {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Gesture> gestures = {
        {"wheel to the end",
         [&] {
             for (int i = 0; i < 20; ++i) TurnWheel(list, -1);
         }},
        {"wheel up a notch", [&] { TurnWheel(list, 1); }},
        {"wheel to the top",
         [&] {
             for (int i = 0; i < 20; ++i) TurnWheel(list, 1);
         }},
        {"scroll bar pages to the end",
         [&] {
             for (int i = 0; i < 5; ++i) ClickScrollBarGroove(list, true);
         }},
        {"scroll bar a page up", [&] { ClickScrollBarGroove(list, false); }},
        {"Home key", [&] { QTest::keyClick(list, Qt::Key_Home); }},
        {"End key", [&] { QTest::keyClick(list, Qt::Key_End); }},
        {"Up keys",
         [&] {
             for (int i = 0; i < 30; ++i) QTest::keyClick(list, Qt::Key_Up);
         }},
        {"Page Down keys",
         [&] {
             for (int i = 0; i < 3; ++i) QTest::keyClick(list, Qt::Key_PageDown);
         }},
    };
    for (const Gesture& g : gestures) {
        g.act();
        ExpectWholeRows(list, g.name);
    }
    // The end of the range was reached on the way.
    for (int i = 0; i < 20; ++i) TurnWheel(list, -1);
    EXPECT_EQ(bar->value(), bar->maximum());
    ExpectWholeRows(list, "wheel to the end again");
}

}  // namespace

namespace {

// Tab and Shift+Tab leave a grid for the next and the previous control of the form; the arrow
// keys move within it.
TEST_F(GridInputTest, TabLeavesTheGridsArrowsMoveInThem) {
    AddSounds(3);
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    struct Case {
        const char* name;
        vcl::TStringGrid* grid;
        QWidget* next;
        QWidget* previous;
    };
    const std::vector<Case> cases = {
        {"I/O table", Form1->SG_IOSetting, Form1->CB_ComFmt, Form1->BT_AppNote},
        {"sound list", Form1->SG_FileList, Form1->BT_ItemCtl, Form1->CB_ComFmt},
        {"group list", Form1->SG_GrpList, Form1->SG_GrpTab, Form1->BT_Remove},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        const vcl::TRect cell = c.grid->CellRect(0, 1);
        QTest::mouseClick(c.grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(cell.Left + 5, cell.Top + 5));
        ASSERT_EQ(QApplication::focusWidget(), c.grid) << name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), c.next) << name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.grid) << name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.previous) << name;
    }
    // The arrows move between the cells of the sound list.
    Form1->SG_FileList->setFocus();
    Form1->SG_FileList->SetRow(1);
    QTest::keyClick(Form1->SG_FileList, Qt::Key_Down);
    QTest::keyClick(Form1->SG_FileList, Qt::Key_Down);
    EXPECT_EQ(Form1->SG_FileList->Row(), 3);
    QTest::keyClick(Form1->SG_FileList, Qt::Key_Up);
    EXPECT_EQ(Form1->SG_FileList->Row(), 2);
    EXPECT_EQ(QApplication::focusWidget(), Form1->SG_FileList);
}

}  // namespace

namespace {

// A user picks a group with a click and, a moment later, double-clicks it: Qt pairs the first
// two clicks to a double click, which opens the settings panel under the pointer, and the
// third click is the second half of the user's double click.
TEST_F(GridInputTest, TheSettingsPanelShowsTheGroupWhereverItsDoubleClickLands) {
    vcl::TStringGrid* groups = Form1->SG_GrpList;
    int time = 100000;
    for (int col = 0; col < 5; ++col) {
        groups->SetCell(1, 2, "Edge");
        groups->SetCell(2, 2, "Holdable");
        groups->SetCell(3, 2, "Retrigger");
        const vcl::TRect cell = groups->CellRect(col, 2);
        const QPoint at((cell.Left + std::min(cell.Right, groups->viewport()->width())) / 2,
                        (cell.Top + cell.Bottom) / 2);
        groups->SetRow(1);
        for (int click = 0; click < 3; ++click) ClickAt(groups->viewport(), at, time += 150);
        time += 5000;
        ASSERT_TRUE(Form1->PL_GrpSet->Visible()) << "column " << col;
        EXPECT_EQ((std::vector<int>{Form1->RG_Lvl->ItemIndex(), Form1->RG_Hld->ItemIndex(),
                                    Form1->RG_Rtg->ItemIndex()}),
                  (std::vector<int>{1, 1, 1}))
            << "column " << col;
        QTest::mouseClick(Form1->BT_GrpSetOK, Qt::LeftButton);
        EXPECT_EQ(Row(groups, 2),
                  (std::vector<std::string>{"Group: 002", "Edge", "Holdable", "Retrigger", "", ""}))
            << "column " << col;
    }
    // A click that comes later is the user's own: it reaches what lies under the pointer.
    ClickAt(groups->viewport(), QPoint(50, 35), time);
    ClickAt(groups->viewport(), QPoint(50, 35), time += 150);
    ASSERT_TRUE(Form1->PL_GrpSet->Visible());
    const QPoint level =
        Form1->RG_Lvl->mapFromGlobal(groups->viewport()->mapToGlobal(QPoint(50, 35)));
    ASSERT_EQ(Form1->RG_Lvl->childAt(level), Form1->RG_Lvl->findChildren<QRadioButton*>()[0]);
    ClickAt(Form1->RG_Lvl, level, time += 2000);
    EXPECT_EQ(Form1->RG_Lvl->ItemIndex(), 0);
}

}  // namespace

namespace {

// "Add Mute" chosen from the list's menu with a double click: the mute editor opens where the
// menu was, with its OK (x 140) or Cancel (x 230) under the pointer, which the second click
// must not press.
TEST_F(GridInputTest, AMenuItemChosenWithADoubleClickLeavesTheMuteEditorOpen) {
    vcl::TStringGrid* list = Form1->SG_FileList;
    QMenu* menu = Form1->PM_FileList;
    int time = 200000;
    for (const int x : {140, 230}) {
        const vcl::TRect cell = list->CellRect(0, 1);
        ClickAt(list->viewport(), QPoint(x, cell.Top + 5), time += 5000, Qt::RightButton);
        ASSERT_TRUE(menu->isVisible());
        const QPoint item = menu->actionGeometry(menu->actions()[1]).center();
        const QPoint global = menu->mapToGlobal(item);
        ClickAt(menu, item, time += 1000);
        ASSERT_TRUE(Form1->GB_MuteTime->Visible()) << x;
        QWidget* under = QApplication::widgetAt(global);
        ASSERT_TRUE(under == Form1->BT_MuteTimeSet || under == Form1->BT_MuteTimeCancel) << x;
        ClickAt(Form1, Form1->mapFromGlobal(global), time += 150);
        EXPECT_TRUE(Form1->GB_MuteTime->Visible()) << x;
        EXPECT_EQ(Row(list, 1), (std::vector<std::string>{"", "--", "0", "Mute", "", "", "I0001"}))
            << x;
        Form1->BT_MuteTimeCancel->Click();
    }
}

}  // namespace

namespace {

// A click at the right edge of Add (on its arrow, which does nothing), then one a few pixels to
// the right, on Edit: Edit was there before, so its click is the user's own, also within the
// double-click time and distance of the first.
TEST_F(GridInputTest, AClickOnAButtonThatWasAlreadyThereIsKept) {
    AddSounds(1);
    vcl::TStringGrid* list = Form1->SG_FileList;
    ASSERT_TRUE(Form1->BT_EditFL->Enabled());
    struct Case {
        int right;  // pixels from Add's right edge
        int later;  // ms after the click on Add
    };
    const Case cases[] = {{5, 120}, {6, 120}, {5, 600}};
    const QPoint addEdge(Form1->BT_ItemCtl->Width() - 1, 12);
    int time = 300000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.right) + " px, " + std::to_string(c.later) + " ms");
        const std::string type = list->Cell(3, 1);
        const QPoint onEdit = Form1->BT_EditFL->mapFromGlobal(
            Form1->BT_ItemCtl->mapToGlobal(addEdge) + QPoint(c.right, 0));
        ASSERT_TRUE(Form1->BT_EditFL->rect().contains(onEdit));
        ClickAt(Form1->BT_ItemCtl, addEdge, time += 5000);
        EXPECT_FALSE(Form1->PM_ItemSelect->isVisible());
        ClickAt(Form1->BT_EditFL, onEdit, time + c.later);
        // Edit switches the wave between raw and compressed.
        EXPECT_NE(list->Cell(3, 1), type);
    }
}

}  // namespace

namespace {

// A double click on the OK of the mute editor or of the group settings: the first click closes
// them, and the second lands on the grid they lay over, which was not under the pointer at the
// first. It neither moves the grid's row, nor adds a sound to the group, nor opens the settings
// again.
TEST_F(GridInputTest, TheSecondClickOfADoubleClickThatClosedAnEditorIsDropped) {
    AddSounds(2);
    AddMute("9");
    AddSounds(4);
    Form1->CB_TgMode->Choose(1);
    vcl::TStringGrid* sounds = Form1->SG_FileList;
    vcl::TStringGrid* groups = Form1->SG_GrpList;
    struct Case {
        const char* name;
        std::function<void()> open;
        QWidget* ok;
        QWidget* editor;
    };
    int time = 600000;
    const std::vector<Case> cases = {
        {"mute editor",
         [&] {
             sounds->SetRow(3);
             ClickAt(Form1->BT_EditFL, QPoint(20, 12), time += 5000);
         },
         Form1->BT_MuteTimeSet, Form1->GB_MuteTime},
        {"group settings",
         [&] {
             const vcl::TRect first = groups->CellRect(0, 1);
             const QPoint at(first.Left + 20, first.Top + 5);
             ClickAt(groups->viewport(), at, time += 5000);
             ClickAt(groups->viewport(), at, time += 150);
         },
         Form1->BT_GrpSetOK, Form1->PL_GrpSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(c.editor->isVisible());
        const int soundRow = sounds->Row();
        const int groupRow = groups->Row();
        std::vector<std::vector<std::string>> before;
        for (int r = 1; r < groups->RowCount(); ++r) before.push_back(Row(groups, r));
        const QPoint global = c.ok->mapToGlobal(QPoint(20, 12));
        ClickAt(c.ok, QPoint(20, 12), time += 5000);
        ASSERT_FALSE(c.editor->isVisible());
        QWidget* under = QApplication::widgetAt(global);
        ASSERT_TRUE(under == sounds->viewport() || under == groups->viewport());
        ClickAt(under, under->mapFromGlobal(global), time + 150);
        EXPECT_FALSE(c.editor->isVisible());
        EXPECT_FALSE(Form1->PL_GrpSet->isVisible());
        EXPECT_EQ(sounds->Row(), soundRow);
        EXPECT_EQ(groups->Row(), groupRow);
        std::vector<std::vector<std::string>> after;
        for (int r = 1; r < groups->RowCount(); ++r) after.push_back(Row(groups, r));
        EXPECT_EQ(after, before);
    }
}

}  // namespace

namespace {

// A triple click on group 2: the first two clicks open its settings over the grid, and the third
// press lands on the first button of a radio group of the panel ("Level", "UnHoldable",
// "Non-Retrigger"). That press is dropped whole: the keyboard focus stays where it was, so a
// Space that follows sets nothing either.
TEST_F(GridInputTest, APressDroppedOnTheSettingsPanelLeavesTheFocus) {
    vcl::TStringGrid* groups = Form1->SG_GrpList;
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    const vcl::TRect cell = groups->CellRect(0, 2);
    const QRect row(groups->viewport()->mapToGlobal(QPoint(0, cell.Top)),
                    QSize(groups->viewport()->width(), cell.Bottom - cell.Top));
    // Where each first button lies over row 2, found with the panel open.
    Form1->PMB_GrpEdit->Click();
    ASSERT_TRUE(Form1->PL_GrpSet->Visible());
    std::vector<std::pair<QRadioButton*, QPoint>> cases;
    for (vcl::TRadioGroup* group : {Form1->RG_Lvl, Form1->RG_Hld, Form1->RG_Rtg}) {
        QRadioButton* first = group->findChildren<QRadioButton*>()[0];
        const QRect over = QRect(first->mapToGlobal(QPoint(0, 0)), first->size()) & row;
        ASSERT_FALSE(over.isEmpty()) << first->text().toStdString();
        ASSERT_EQ(QApplication::widgetAt(over.center()), first);
        cases.emplace_back(first, groups->viewport()->mapFromGlobal(over.center()));
    }
    Form1->BT_GrpSetCnl->Click();

    int time = 700000;
    for (const auto& [button, at] : cases) {
        SCOPED_TRACE(button->text().toStdString());
        groups->SetCell(1, 2, "Edge");
        groups->SetCell(2, 2, "Holdable");
        groups->SetCell(3, 2, "Retrigger");
        groups->SetRow(1);
        ClickAt(groups->viewport(), at, time += 5000);
        ClickAt(groups->viewport(), at, time += 150);
        ASSERT_TRUE(Form1->PL_GrpSet->Visible());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, button);
        ClickAt(groups->viewport(), at, time += 150);
        EXPECT_EQ(QApplication::focusWidget(), focus);
        KeyAt(Form1, Qt::Key_Space);
        EXPECT_EQ((std::vector<int>{Form1->RG_Lvl->ItemIndex(), Form1->RG_Hld->ItemIndex(),
                                    Form1->RG_Rtg->ItemIndex()}),
                  (std::vector<int>{1, 1, 1}));
        ClickAt(Form1->BT_GrpSetOK, QPoint(20, 12), time += 5000);
        EXPECT_FALSE(Form1->PL_GrpSet->Visible());
        EXPECT_EQ(Row(groups, 2), (std::vector<std::string>{"Group: 002", "Edge", "Holdable",
                                                            "Retrigger", "", ""}));
    }
}

}  // namespace
