// The class library's controls that take the user's input, each disabled: its clicks, double
// clicks, wheel and keys do nothing; enabled again, the same gestures reach it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "gui/tests/real_input.h"
#include "gui/vcl/application.h"
#include "gui/vcl/comctrls.h"
#include "gui/vcl/forms.h"
#include "gui/vcl/grids.h"
#include "gui/vcl/std_controls.h"

namespace {

// Drives one gesture per case into a set of controls that share a shown form, first with the
// control disabled and then enabled. SetUp wires handlers that only count, and the tests read
// those counters or the control's own state to learn whether a gesture got through. The counters
// are shared between controls, so Reset has to run before each gesture for a count to belong to
// the case at hand. Simulated time only moves forward, which keeps clicks of neighbouring cases
// from pairing into a double click.
class DisabledControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form_.SetClientSize(420, 300);
        grid_.SetBounds(5, 5, 200, 100);
        grid_.SetColCount(2);
        // Thirty rows of 14 come to 420, far above the grid's height of 100, so there is something
        // for the wheel to scroll.
        grid_.SetRowCount(30);
        grid_.SetDefaultRowHeight(14);
        grid_.SetScrollBars(true);
        grid_.OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton, int, int) { ++downs_; };
        grid_.OnDblClick = [this](vcl::TObject*) { ++doubleClicks_; };
        button_.SetBounds(210, 5, 90, 25);
        button_.SetSplitButton(true);
        button_.OnClick = [this](vcl::TObject*) { ++clicks_; };
        edit_.SetBounds(210, 45, 90, 21);
        edit_.OnClick = [this](vcl::TObject*) { ++clicks_; };
        combo_.SetBounds(210, 80, 90, 21);
        combo_.ItemsAdd("a");
        combo_.ItemsAdd("b");
        check_.SetBounds(210, 110, 90, 17);
        check_.SetCaption("c");
        panel_.SetBounds(310, 5, 100, 60);
        panel_.OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton, int, int) { ++downs_; };
        panel_.OnDblClick = [this](vcl::TObject*) { ++doubleClicks_; };
        radio_.SetBounds(5, 120, 150, 60);
        // Two items, as with the two sheets below: Reset selects the first, so a click on the
        // second shows as a changed index.
        radio_.SetItems({"x", "y"});
        pages_.SetBounds(5, 190, 200, 100);
        pages_.AddSheet("one");
        pages_.AddSheet("two");
        form_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    }

    // Brings back the state in which every case's taken() is false; a new case needs whatever its
    // gesture changes undone here.
    void Reset() {
        downs_ = doubleClicks_ = clicks_ = 0;
        grid_.SetRow(1);
        // Comes after SetRow, so that any scrolling the row change causes cannot leave the bar
        // away from 0, the value the wheel case compares with.
        grid_.verticalScrollBar()->setValue(0);
        edit_.SetText("");
        combo_.hidePopup();
        check_.SetChecked(false);
        radio_.SetItemIndex(0);
        pages_.setCurrentIndex(0);
    }
    // A click well after the one before.
    void Click(QWidget* control, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        ClickAt(control, at, time_ += 2000, button);
    }
    // The second click comes 150 after the first but does not advance time_: from 500000 the
    // clicks fall at 502000 and 502150, and the next Click at 504000 is again far from both.
    void DoubleClick(QWidget* control, QPoint at) {
        Click(control, at);
        ClickAt(control, at, time_ + 150);
    }
    QPoint GridCell(int row) const {
        const vcl::TRect r = grid_.CellRect(0, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // Aims at the mark near the left edge, at half height: (6, 8) for the check box, which is 17
    // high.
    QPoint Indicator(const QWidget* control) const { return QPoint(6, control->height() / 2); }

    vcl::TApplication app_;
    // Declared before the controls, which are given its address; members are destroyed in reverse
    // order, so the controls go before the form.
    vcl::TForm form_;
    vcl::TStringGrid grid_{&form_};
    vcl::TButton button_{&form_};
    vcl::TLabeledEdit edit_{&form_};
    vcl::TComboBox combo_{&form_};
    vcl::TCheckBox check_{&form_};
    vcl::TPanel panel_{&form_};
    vcl::TRadioGroup radio_{&form_};
    vcl::TPageControl pages_{&form_};
    int downs_ = 0;
    int doubleClicks_ = 0;
    int clicks_ = 0;
    int time_ = 500000;
};

TEST_F(DisabledControlTest, TakesNoInputWhileDisabled) {
    struct Case {
        const char* name;
        // The widget to disable, not always the one that gets the gesture: the viewport, a radio
        // button and the tab bar are reached through their parent, since Qt disables children
        // along with it.
        QWidget* control;
        std::function<void()> gesture;
        std::function<bool()> taken;
    };
    // A scroll area receives mouse and wheel events on its viewport, while keys go to the grid
    // itself.
    QWidget* rows = grid_.viewport();
    const std::vector<Case> cases = {
        {"grid click", &grid_, [&] { Click(rows, GridCell(3)); },
         [&] { return downs_ > 0 || grid_.Row() != 1; }},
        {"grid right click", &grid_, [&] { Click(rows, GridCell(2), Qt::RightButton); },
         [&] { return downs_ > 0; }},
        {"grid double click", &grid_, [&] { DoubleClick(rows, GridCell(2)); },
         [&] { return doubleClicks_ > 0; }},
        {"grid wheel", &grid_,
         [&] {
             const QPointF at = rows->rect().center();
             // An angle delta of -120 is one notch towards the user, which raises the scroll bar's
             // value from 0.
             QWheelEvent e(at, rows->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(rows, &e);
         },
         [&] { return grid_.verticalScrollBar()->value() != 0; }},
        {"grid Down key", &grid_, [&] { QTest::keyClick(&grid_, Qt::Key_Down); },
         [&] { return grid_.Row() != 1; }},
        {"split button click", &button_, [&] { Click(&button_, QPoint(20, 12)); },
         [&] { return clicks_ > 0; }},
        {"edit click", &edit_, [&] { Click(&edit_, QPoint(20, 10)); }, [&] { return clicks_ > 0; }},
        {"edit keys", &edit_, [&] { QTest::keyClicks(&edit_, "x"); },
         [&] { return !edit_.Text().empty(); }},
        {"drop-down list click", &combo_, [&] { Click(&combo_, QPoint(20, 10)); },
         [&] { return combo_.view()->isVisible(); }},
        {"check box click", &check_, [&] { Click(&check_, Indicator(&check_)); },
         [&] { return check_.Checked(); }},
        {"panel click", &panel_, [&] { Click(&panel_, QPoint(20, 20)); },
         [&] { return downs_ > 0; }},
        {"panel double click", &panel_, [&] { DoubleClick(&panel_, QPoint(20, 20)); },
         [&] { return doubleClicks_ > 0; }},
        {"radio group click", &radio_,
         [&] {
             // Children are found in creation order, so index 1 is the button of the second item,
             // "y".
             QWidget* y = radio_.findChildren<QRadioButton*>()[1];
             Click(y, Indicator(y));
         },
         [&] { return radio_.ItemIndex() == 1; }},
        {"tab click", &pages_,
         [&] { Click(pages_.tabBar(), pages_.tabBar()->tabRect(1).center()); },
         [&] { return pages_.currentIndex() == 1; }},
    };
    for (const Case& c : cases) {
        Reset();
        c.control->setEnabled(false);
        c.gesture();
        EXPECT_FALSE(c.taken()) << c.name << " while disabled";
        // Needed between the halves, so that the enabled half has to produce its effect anew. That
        // half also proves that the gesture hits its target; without it, a misplaced click would
        // pass as a refused one.
        Reset();
        c.control->setEnabled(true);
        c.gesture();
        EXPECT_TRUE(c.taken()) << c.name << " when enabled";
    }
    Reset();
}

}  // namespace
