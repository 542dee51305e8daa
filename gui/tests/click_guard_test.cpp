// The click guard on forms of its own: a double click whose first click hides a widget loses its
// second press only where that widget lay over what the press lands on: in the same window, or as
// the window that took the first press.
#include <gtest/gtest.h>

#include <QStyleHints>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "gui/tests/real_input.h"
#include "gui/vcl/application.h"
#include "gui/vcl/click_guard.h"
#include "gui/vcl/forms.h"
#include "gui/vcl/std_controls.h"

namespace {

// The widgets of one case: the button that the second press lands on, the button that the first
// click lands on, and the widget that the first click hides.
struct Widgets {
    vcl::TButton* target;
    vcl::TButton* first;
    QWidget* hidden;
};

// A double click at the middle of a button at 100,80 (100 x 30) on a form. Its first click
// hides a widget: where that widget lay decides whether the second press reaches the button.
struct HiddenByTheFirstClick {
    const char* name;
    // Makes the widgets on the form, in their stacking order (a later one lies above).
    std::function<Widgets(vcl::TForm& form)> make;
    int targetClicks;
};

void PrintTo(const HiddenByTheFirstClick& c, std::ostream* os) {
    *os << c.name;
}

vcl::TButton* MakeTarget(vcl::TForm& form) {
    auto* button = new vcl::TButton(&form);
    button->SetBounds(100, 80, 100, 30);
    return button;
}

vcl::TPanel* MakePanel(QWidget* parent, int left, int top, int width, int height) {
    auto* panel = new vcl::TPanel(parent);
    panel->SetBounds(left, top, width, height);
    return panel;
}

// A window of that type over the button, with a button of its own at the same place.
Widgets OverWindow(vcl::TForm& form, Qt::WindowType type) {
    vcl::TButton* target = MakeTarget(form);
    auto* window = new QWidget(&form, type);
    window->setGeometry(QRect(form.mapToGlobal(QPoint(90, 70)), QSize(120, 50)));
    auto* first = new vcl::TButton(window);
    first->SetBounds(10, 10, 100, 30);
    return Widgets{target, first, window};
}

class ClickGuardTest : public ::testing::TestWithParam<HiddenByTheFirstClick> {
  protected:
    vcl::TApplication app_;
};

TEST_P(ClickGuardTest, TheSecondPressIsDroppedOnlyWhereTheHiddenWidgetLayOverItsTarget) {
    const HiddenByTheFirstClick& c = GetParam();
    vcl::TForm form;
    form.SetClientSize(300, 200);
    const Widgets w = c.make(form);
    int clicks = 0;
    w.target->OnClick = [&](vcl::TObject*) {
        ++clicks;
        if (w.first == w.target) w.hidden->hide();
    };
    if (w.first != w.target) w.first->OnClick = [&](vcl::TObject*) { w.hidden->hide(); };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    if (w.hidden->isWindow()) {
        w.hidden->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.hidden));
    }
    const QPoint at = w.target->mapToGlobal(QPoint(50, 15));
    ASSERT_EQ(w.first->window()->childAt(w.first->window()->mapFromGlobal(at)), w.first);

    ClickAt(w.first, w.first->mapFromGlobal(at), 100000);
    ASSERT_FALSE(w.hidden->isVisible());
    ASSERT_EQ(form.childAt(form.mapFromGlobal(at)), w.target);
    ClickAt(w.target, w.target->mapFromGlobal(at), 100150);
    EXPECT_EQ(clicks, c.targetClicks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClickGuardTest,
    ::testing::Values(
        // A panel over the button, whose own button the first click presses and which it closes:
        // the second press lands on what the panel covered.
        HiddenByTheFirstClick{"PanelAboveDropsIt",
                              [](vcl::TForm& form) {
                                  vcl::TButton* target = MakeTarget(form);
                                  vcl::TPanel* panel = MakePanel(&form, 90, 70, 120, 50);
                                  auto* ok = new vcl::TButton(panel);
                                  ok->SetBounds(10, 10, 100, 30);
                                  return Widgets{target, ok, panel};
                              },
                              0},
        HiddenByTheFirstClick{"PanelBehindKeepsIt",
                              [](vcl::TForm& form) {
                                  vcl::TPanel* panel = MakePanel(&form, 90, 70, 120, 50);
                                  vcl::TButton* target = MakeTarget(form);
                                  return Widgets{target, target, panel};
                              },
                              2},
        // A window of its own at the same place on the screen.
        HiddenByTheFirstClick{"OtherWindowKeepsIt",
                              [](vcl::TForm& form) {
                                  vcl::TButton* target = MakeTarget(form);
                                  auto* window = new QWidget(&form, Qt::Tool);
                                  window->setGeometry(
                                      QRect(form.mapToGlobal(QPoint(90, 70)), QSize(120, 50)));
                                  return Widgets{target, target, window};
                              },
                              2},
        // A window of its own over the button, whose button the first click presses and which it
        // closes, as a popup menu's item or a message box's OK: it was on top where the user
        // pressed.
        HiddenByTheFirstClick{"WindowThatTookThePressDropsIt",
                              [](vcl::TForm& form) { return OverWindow(form, Qt::Tool); }, 0},
        HiddenByTheFirstClick{"PopupThatTookThePressDropsIt",
                              [](vcl::TForm& form) { return OverWindow(form, Qt::Popup); }, 0},
        // A panel above the button that reaches over it only where its parent cuts it off.
        HiddenByTheFirstClick{"ClippedPartKeepsIt",
                              [](vcl::TForm& form) {
                                  vcl::TButton* target = MakeTarget(form);
                                  vcl::TPanel* frame = MakePanel(&form, 210, 70, 60, 50);
                                  vcl::TPanel* panel = MakePanel(frame, -120, 0, 180, 50);
                                  return Widgets{target, target, panel};
                              },
                              2}),
    [](const ::testing::TestParamInfo<HiddenByTheFirstClick>& c) {
        return std::string(c.param.name);
    });

// Counts the events of some types that reach one object; installed on the application after
// the guard, it hears of them before the guard does.
class EventCounter : public QObject {
  public:
    EventCounter(std::vector<QEvent::Type> types, const QObject* receiver)
        : types_(std::move(types)), receiver_(receiver) {
        qApp->installEventFilter(this);
    }
    int count = 0;

  protected:
    bool eventFilter(QObject* receiver, QEvent* e) override {
        if (receiver == receiver_ && std::count(types_.begin(), types_.end(), e->type())) ++count;
        return false;
    }

  private:
    std::vector<QEvent::Type> types_;
    const QObject* receiver_;
};

// A second press after a click that showed a button under the pointer. The guard counts a press
// as part of the click before it exactly where Qt makes a double click of the two: the same
// button, before the double-click time is up, and never farther from the first press, along
// either axis, than the double-click distance, also in between.
struct SecondPress {
    const char* name;
    QPoint offset;  // from the first press
    int later;      // ms after the first press
    Qt::MouseButton button;
    bool strayed;  // the mouse went beyond the distance and back in between
    bool reaches;
};

TEST(ClickGuard, DropsThePressesThatQtPairsWithTheClickBefore) {
    vcl::TApplication app;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    if (distance != 5)
        GTEST_SKIP() << "the offsets below are chosen for a double-click distance of 5 px";
    const SecondPress cases[] = {
        {"SamePlace", {0, 0}, 150, Qt::LeftButton, false, false},
        {"ThreeRightThreeDown", {3, 3}, 150, Qt::LeftButton, false, false},
        {"FiveRightFiveUp", {5, -5}, 150, Qt::LeftButton, false, false},
        {"FiveLeftFiveDown", {-5, 5}, 150, Qt::LeftButton, false, false},
        {"SixRight", {6, 0}, 150, Qt::LeftButton, false, true},
        {"SixUp", {0, -6}, 150, Qt::LeftButton, false, true},
        {"JustWithinTheTime", {0, 0}, interval - 1, Qt::LeftButton, false, false},
        {"AtTheDoubleClickTime", {0, 0}, interval, Qt::LeftButton, false, true},
        {"AfterAStrayMove", {0, 0}, 150, Qt::LeftButton, true, true},
        {"OtherButton", {0, 0}, 150, Qt::RightButton, false, true},
    };
    vcl::TForm form;
    form.SetClientSize(300, 200);
    auto* opener = new vcl::TButton(&form);
    opener->SetBounds(100, 80, 100, 30);
    // Shown by the opener's click, over it and well around it.
    auto* shown = new vcl::TButton(&form);
    shown->SetBounds(60, 50, 180, 90);
    shown->hide();
    opener->OnClick = [&](vcl::TObject*) { shown->show(); };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // A press that Qt pairs with the one before reaches a widget as a double click alone.
    EventCounter presses({QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}, shown);
    EventCounter doubleClicks({QEvent::MouseButtonDblClick}, form.windowHandle());

    const QPoint first(150, 95);
    int time = 900000;
    for (const SecondPress& c : cases) {
        SCOPED_TRACE(c.name);
        shown->hide();
        presses.count = doubleClicks.count = 0;
        ClickAt(&form, first, time += 5000);
        ASSERT_TRUE(shown->isVisible());
        if (c.strayed) {
            MoveAt(&form, first + QPoint(distance + 1, 0), time + 80);
            MoveAt(&form, first, time + 100);
        }
        ASSERT_EQ(form.childAt(first + c.offset), shown);
        ClickAt(&form, first + c.offset, time + c.later, c.button);
        EXPECT_EQ(presses.count, c.reaches ? 1 : 0);
        // Just the presses that Qt pairs with the first are dropped.
        EXPECT_EQ(doubleClicks.count, c.reaches ? 0 : 1);
    }
}

// A panel that comes and goes while the user only moves the mouse: the guard keeps in mind only
// what came and went within the double-click time before the latest input.
TEST(ClickGuard, ForgetsWhatCameAndWentLongerThanTheDoubleClickTimeAgo) {
    vcl::ClickGuard guard;
    qApp->installEventFilter(&guard);
    vcl::TForm form;
    form.SetClientSize(300, 200);
    vcl::TPanel* panel = MakePanel(&form, 10, 10, 100, 50);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    int time = 100000;
    for (int i = 0; i < 50; ++i) {
        panel->hide();
        panel->show();
        // Qt passes a move on only where the pointer goes somewhere else.
        MoveAt(&form, QPoint(200 + i % 2, 150), time += 1000);
    }
    EXPECT_EQ(guard.Remembered(), 0u);
    panel->hide();
    panel->show();
    MoveAt(&form, QPoint(210, 150), time += 100);
    EXPECT_GT(guard.Remembered(), 0u);
    qApp->removeEventFilter(&guard);
}

}  // namespace
