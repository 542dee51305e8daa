// The class library's semantics that the forms rely on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QWheelEvent>

#include "gui/testsupport/scripted_desktop.h"
#include "gui/vcl/application.h"
#include "gui/vcl/desktop.h"
#include "gui/vcl/gauge.h"
#include "gui/vcl/grids.h"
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

// A grid as long as the group list: 128 rows under one title row, a few of them in view.
class LongGrid : public ::testing::Test {
  protected:
    void SetUp() override {
        grid.SetColCount(2);
        grid.SetRowCount(129);
        grid.SetDefaultRowHeight(14);
        grid.SetScrollBars(true);
        grid.SetCell(0, 0, "Title");
        for (int r = 1; r < 129; ++r) grid.SetCell(0, r, "Row " + std::to_string(r));
        grid.resize(200, 100);
        grid.show();
        QCoreApplication::processEvents();
        titleBand = grid.viewport()->geometry();
        titleBand.setHeight(14);
    }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&grid, &e);
        QCoreApplication::processEvents();
    }
    QImage Title() { return grid.grab(titleBand).toImage(); }
    // The current row lies wholly in view, below the title row.
    void ExpectCurrentRowShown() {
        const QRect r = grid.visualRect(grid.model()->index(grid.Row(), 0));
        EXPECT_GE(r.top(), 14) << "row " << grid.Row();
        EXPECT_LE(r.bottom(), grid.viewport()->height()) << "row " << grid.Row();
    }
    vcl::TStringGrid grid{nullptr};
    QRect titleBand;
};

TEST_F(LongGrid, TitleRowStaysInPlaceWhileRowsScroll) {
    const QImage title = Title();
    // Six whole rows fit below the title (98 pixels inside the frame), so a page is six rows.
    Press(Qt::Key_PageDown);
    EXPECT_EQ(grid.Row(), 7);
    ExpectCurrentRowShown();
    Press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 128);
    EXPECT_GT(grid.verticalScrollBar()->value(), 100);
    EXPECT_TRUE(Title() == title) << "the title row moved";
    ExpectCurrentRowShown();
    Press(Qt::Key_PageUp);
    EXPECT_EQ(grid.Row(), 122);
    ExpectCurrentRowShown();
    for (int i = 0; i < 10; ++i) Press(Qt::Key_Up);
    EXPECT_EQ(grid.Row(), 112);
    ExpectCurrentRowShown();  // not hidden under the title
    EXPECT_TRUE(Title() == title) << "the title row moved";
    Press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
    ExpectCurrentRowShown();
}

TEST_F(LongGrid, ClickOnTheTitleOfAScrolledGridFindsTheTitleRow) {
    Press(Qt::Key_End);
    std::vector<int> pressedRows;
    grid.OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton, int x, int y) {
        int col, row;
        grid.MouseToCell(x, y, col, row);
        pressedRows.push_back(row);
    };
    for (int y : {3, 14 + 3}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, y), QPointF(5, y), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid.viewport(), &press);
    }
    ASSERT_EQ(pressedRows.size(), 2u);
    EXPECT_EQ(pressedRows[0], 0);
    EXPECT_GT(pressedRows[1], 100);  // the first row in view below the title
    EXPECT_EQ(grid.Row(), pressedRows[1]);
}

// A style that has item views scroll by pixels, as some desktops' styles do.
class PixelScrollingStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ItemView_ScrollMode) return QAbstractItemView::ScrollPerPixel;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// The grid scrolls by whole rows whatever the style would have it do: a notch of the wheel is
// three rows, and at the end of the range the last row is whole at the bottom of a full page.
TEST_F(LongGrid, ScrollsByRowsUnderAStyleThatScrollsByPixels) {
    PixelScrollingStyle style;
    grid.setStyle(&style);
    QCoreApplication::processEvents();
    const auto turnWheel = [this](int notches) {
        const QPointF at = grid.viewport()->rect().center();
        for (int i = 0; i < notches; ++i) {
            QWheelEvent e(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid.viewport(), &e);
        }
        QCoreApplication::processEvents();
    };
    // The first row below the title, and the last row in view with where it ends.
    const auto shown = [this] {
        const int first = grid.indexAt(QPoint(1, 14)).row();
        const int last = grid.indexAt(QPoint(1, grid.viewport()->height() - 1)).row();
        const int end = grid.rowViewportPosition(last) + grid.rowHeight(last);
        return std::vector<int>{first, last, end};
    };
    turnWheel(1);
    EXPECT_EQ(shown(), (std::vector<int>{4, 9, 98}));
    turnWheel(50);
    EXPECT_EQ(shown(), (std::vector<int>{123, 128, 98}));
}

// A panel laid over other controls hides them, as the group settings panel over the group list.
TEST(Panel, HidesWhatLiesBeneath) {
    QWidget form;
    form.resize(200, 100);
    vcl::TLabel beneath(&form);
    beneath.SetBounds(0, 0, 200, 100);
    beneath.SetCaption("WWWWWWWWWWWWWWWWWWWW");
    vcl::TPanel panel(&form);
    panel.SetBevelOuter(vcl::TBevelCut::bvNone);
    panel.SetBounds(0, 0, 200, 100);
    form.show();
    QCoreApplication::processEvents();
    const QImage image = form.grab().toImage();
    const QColor background = image.pixelColor(100, 95);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += image.pixelColor(x, y) != background;
    EXPECT_EQ(inked, 0);
}

// The forms were laid out for Tahoma; fonts-wine's copy (a dependency of the workbench) is the
// one that resolves, and the start-up window's check boxes hold their captions at their design
// width of 130 pixels.
TEST(FormFont, TahomaResolvesAndCaptionsFitTheDesignWidths) {
    EXPECT_EQ(QFontInfo(vcl::FormFont(-11)).family(), "Tahoma") << "is fonts-wine installed?";
    EXPECT_TRUE(QFontInfo(vcl::FormFont(-11, true)).bold());
    for (const char* caption : {"System File Checking...", "Firmware Checking..."}) {
        vcl::TCheckBox box(nullptr);
        box.SetFont(-11);
        box.SetCaption(caption);
        box.resize(130, 17);
        QStyleOptionButton option;
        option.initFrom(&box);
        option.text = box.text();
        const QRect text = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
        EXPECT_LE(text.left() + box.fontMetrics().horizontalAdvance(box.text()), 130) << caption;
    }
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
    qelo::support::ScriptedDesktop desktop;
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

// A box shows its text as given: a chosen path such as "<b>x</b>.dat" must not turn into markup.
TEST(MessageBox, TextIsShownAsPlainText) {
    vcl::TApplication app;
    const std::string text = "File\"/u/<b>x</b>.dat\"already exist. Do you want to replace it?";
    int answer = 0;
    vcl::TheDesktop().ShowMessageBox({nullptr, text, "Warning!", vcl::MB_YESNO},
                                     [&](int a) { answer = a; });
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), text);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->button(QMessageBox::No)->click();
    EXPECT_EQ(answer, vcl::IDNO);
}

}  // namespace
