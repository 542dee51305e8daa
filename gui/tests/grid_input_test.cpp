// The project editor's grids under a user's wheel, scroll bar and keyboard.
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "gui/tests/project_fixture.h"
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
