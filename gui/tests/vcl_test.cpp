// The class library's semantics that the forms rely on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "gui/vcl/application.h"
#include "gui/vcl/gauge.h"
#include "gui/vcl/grids.h"
#include "gui/vcl/scripted_desktop.h"
#include "gui/vcl/std_controls.h"

namespace {

TEST(StringGrid, SizesFixedRowsAndCells) {
    vcl::TStringGrid grid(nullptr);
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.SetFixedRows(1);
    grid.SetCell(2, 3, "kept");
    grid.SetCell(0, 1, "also kept");
    grid.SetRowCount(6);
    EXPECT_EQ(grid.Cell(2, 3), "kept");
    EXPECT_EQ(grid.Cell(0, 5), "");
    grid.SetRowCount(2);
    EXPECT_EQ(grid.Cell(0, 1), "also kept");
    grid.SetRowCount(4);
    EXPECT_EQ(grid.Cell(2, 3), "");  // a dropped row comes back empty

    EXPECT_THROW(grid.SetFixedRows(4), vcl::EInvalidGridOperation);
    EXPECT_THROW(grid.SetFixedRows(-1), vcl::EInvalidGridOperation);
    EXPECT_EQ(grid.FixedRows(), 1);
    grid.SetFixedRows(3);
    grid.SetRowCount(2);  // fewer rows than fixed ones: one row stays movable
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_THROW(grid.SetCell(3, 0, "x"), vcl::EInvalidGridOperation);
}

TEST(StringGrid, RowMovesAskTheSelectHandler) {
    vcl::TStringGrid grid(nullptr);
    grid.SetColCount(2);
    grid.SetRowCount(5);
    grid.SetFixedRows(1);
    std::vector<int> asked;
    grid.OnSelectCell = [&](vcl::TObject*, int, int row, bool& canSelect) {
        asked.push_back(row);
        canSelect = row != 3;
    };
    grid.SetRow(2);
    grid.SetRow(3);  // refused
    grid.SetRow(0);  // a fixed row is never current
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(asked, (std::vector<int>{2, 3}));

    // A click selects the cell under the mouse and then reports the press.
    grid.resize(200, 100);
    grid.SetDefaultRowHeight(14);
    std::vector<int> pressedRows;
    grid.OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton, int x, int y) {
        int col, row;
        grid.MouseToCell(x, y, col, row);
        pressedRows.push_back(row);
    };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 14 * 4 + 3), QPointF(5, 14 * 4 + 3),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &press);
    EXPECT_EQ(grid.Row(), 4);
    EXPECT_EQ(pressedRows, std::vector<int>{4});
}

TEST(Gauge, KeepsItsMaximumWhenToldZero) {
    vcl::TCGauge gauge(nullptr);
    gauge.SetMinValue(0);
    gauge.SetMaxValue(1);
    gauge.SetMaxValue(0);
    EXPECT_EQ(gauge.MaxValue(), 1);
    gauge.SetMaxValue(1000);
    gauge.SetProgress(5000);
    EXPECT_EQ(gauge.Progress(), 1000);
    gauge.SetProgress(-4);
    EXPECT_EQ(gauge.Progress(), 0);
    gauge.SetMinValue(10);
    EXPECT_THROW(gauge.SetMaxValue(5), std::invalid_argument);
    EXPECT_EQ(gauge.MaxValue(), 1000);
}

TEST(ComboBox, FillingSelectsNothingAndOnlyChoicesRunOnChange) {
    vcl::TComboBox box(nullptr);
    int changes = 0;
    box.OnChange = [&](vcl::TObject*) { ++changes; };
    box.ItemsAdd("a");
    box.ItemsAdd("b");
    EXPECT_EQ(box.ItemIndex(), -1);
    EXPECT_EQ(box.Text(), "");
    box.SetItemIndex(1);
    EXPECT_EQ(box.Text(), "b");
    EXPECT_EQ(changes, 0);
    box.Choose(0);
    EXPECT_EQ(changes, 1);
}

TEST(Application, HandlerExceptionsGoToTheExceptionBox) {
    vcl::ScriptedDesktop desktop;
    vcl::TApplication app;
    vcl::TButton button(nullptr);
    button.OnClick = [](vcl::TObject*) {
        throw vcl::EInvalidGridOperation("Grid index out of range");
    };
    button.Click();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, "Grid index out of range");
    EXPECT_EQ(desktop.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
}

TEST(GroupBox, DisabledBoxKeepsItsControlsLook) {
    vcl::TGroupBox box(nullptr);
    vcl::TCheckBox check(&box);
    box.SetEnabled(false);
    check.SetEnabled(true);
    EXPECT_TRUE(check.isEnabled());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&check, &press);
    QCoreApplication::sendEvent(&check, &release);
    EXPECT_FALSE(check.Checked());
}

}  // namespace
