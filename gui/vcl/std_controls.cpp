/*
 * Gives Qt's standard widgets the properties and events that the forms use. Qt signals and
 * overridden event handlers lead to the On... handlers, which are called through Fire and skipped
 * when unset. Controls made of several widgets keep their parts in step themselves: the labelled
 * edit moves, shows and enables its label along with it, and the panel and the radio group lay out
 * their children on each resize. The group box blocks input with an event filter instead of Qt's
 * enabled state, and the check boxes share one style object.
 */
#include "gui/vcl/std_controls.h"

#include <QApplication>
#include <QChildEvent>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "gui/vcl/disabled_controls.h"

namespace vcl {
namespace {

// Gives the horizontal part alone; callers add the vertical flag.
Qt::Alignment ToQt(TAlignment a) {
    switch (a) {
        case TAlignment::taRightJustify:
            return Qt::AlignRight;
        case TAlignment::taCenter:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
    }
}

}  // namespace

TButton::TButton(QWidget* parent) : TControl<QPushButton>(parent) {
    // In a dialog Qt makes push buttons auto-default, which lets Enter click the one with the
    // focus; this turns that off.
    setAutoDefault(false);
    QObject::connect(this, &QPushButton::clicked, [this] {
        if (OnClick) Fire([&] { OnClick(this); });
    });
}

void TButton::Click() {
    if (isEnabled()) click();
}

void TButton::SetSplitButton(bool on) {
    split_ = on;
    update();
}

QStyleOptionButton TButton::SplitOption() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // Makes the style draw the menu arrow although no menu is set on the button.
    option.features |= QStyleOptionButton::HasMenu;
    return option;
}

int TButton::DividerX(const QStyleOptionButton& option) const {
    // Painting and hit testing both use this value, so the line drawn is the border of the
    // clickable part. With a width of 100 and an indicator of 12 it is 84: a press at x = 84
    // clicks, one at 85 does not.
    return width() - style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this) - 4;
}

bool TButton::hitButton(const QPoint& pos) const {
    // The arrow of a split button without a menu of its own does not click the button.
    if (split_ && pos.x() > DividerX(SplitOption())) return false;
    return TControl<QPushButton>::hitButton(pos);
}

void TButton::paintEvent(QPaintEvent* e) {
    if (!split_) {
        TControl<QPushButton>::paintEvent(e);
        return;
    }
    QStylePainter painter(this);
    const QStyleOptionButton option = SplitOption();
    painter.drawControl(QStyle::CE_PushButton, option);
    // The line between the caption and the arrow part.
    const int x = DividerX(option);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(x, 4, x, height() - 5);
}

TLabel::TLabel(QWidget* parent) : TControl<QLabel>(parent) {}

void TLabel::SetCaption(const std::string& c) {
    setText(QString::fromStdString(c));
    if (autoSize_) adjustSize();
}

void TLabel::SetAutoSize(bool on) {
    // Turning it on fits the label to its present text at once; turning it off keeps the size
    // reached so far.
    autoSize_ = on;
    if (on) adjustSize();
}

void TLabel::SetAlignment(TAlignment a, bool verticalCentre) {
    setAlignment(ToQt(a) | (verticalCentre ? Qt::AlignVCenter : Qt::AlignTop));
}

void TLabel::SetTransparent(bool on) {
    setAttribute(Qt::WA_TranslucentBackground, on);
    // Mouse events then go to the widget beneath, as if the label were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents, on);
    setAutoFillBackground(!on);
}

// The label is a child of the edit's parent, not of the edit, because it lies outside the edit's
// rectangle. Qt therefore does not move, hide or disable it with the edit; the overrides below do.
TLabeledEdit::TLabeledEdit(QWidget* parent)
    : TControl<QLineEdit>(parent), label_(new QLabel(parent)) {}

int VirtualKeyOf(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
            return 9;
        default:
            // Letters and digits have the same codes in Qt, so A gives 65, but keys such as F1
            // come through with Qt's own large values.
            return e->key();
    }
}

void TLabeledEdit::keyPressEvent(QKeyEvent* e) {
    // The handler runs before the edit acts on the key, so it still sees the old text; OnKeyUp
    // runs after the edit's own handling.
    if (OnKeyDown) {
        int key = VirtualKeyOf(e);
        Fire([&] { OnKeyDown(this, key); });
    }
    TControl<QLineEdit>::keyPressEvent(e);
}

void TLabeledEdit::keyReleaseEvent(QKeyEvent* e) {
    TControl<QLineEdit>::keyReleaseEvent(e);
    // A held key sends repeated releases, which are skipped: OnKeyDown may run many times for one
    // OnKeyUp.
    if (OnKeyUp && !e->isAutoRepeat()) {
        int key = VirtualKeyOf(e);
        Fire([&] { OnKeyUp(this, key); });
    }
}

void TLabeledEdit::focusOutEvent(QFocusEvent* e) {
    // Read before the base class handles the event, since afterwards there is no selection left to
    // restore.
    const int start = selectionStart();
    const int length = selectionLength();
    // The line edit drops its selection when the focus leaves.
    TControl<QLineEdit>::focusOutEvent(e);
    if (!hideSelection_ && start >= 0 && length > 0) setSelection(start, length);
}

void TLabeledEdit::SetLabelCaption(const std::string& c) {
    label_->setText(QString::fromStdString(c));
    label_->adjustSize();
    PlaceLabel();
}

void TLabeledEdit::SetLabelPosition(TLabelPosition p) {
    position_ = p;
    PlaceLabel();
}

void TLabeledEdit::SetAlignment(TAlignment a) {
    setAlignment(ToQt(a) | Qt::AlignVCenter);
}

// The font is set before measuring because the label's size depends on it. For an edit at (100,
// 50) of 80 by 20 and a label 14 high, lpAbove puts the label at (100, 33), and the other position
// at (183, 53).
void TLabeledEdit::PlaceLabel() {
    label_->setFont(font());
    label_->adjustSize();
    if (position_ == TLabelPosition::lpAbove)
        label_->move(x(), y() - label_->height() - 3);
    else
        label_->move(x() + width() + 3, y() + (height() - label_->height()) / 2);
}

void TLabeledEdit::setVisible(bool visible) {
    QLineEdit::setVisible(visible);
    label_->setVisible(visible);
}

void TLabeledEdit::moveEvent(QMoveEvent* e) {
    QLineEdit::moveEvent(e);
    PlaceLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    PlaceLabel();
}

void TLabeledEdit::changeEvent(QEvent* e) {
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange) PlaceLabel();
    // Also reached when a parent is enabled or disabled, as isEnabled gives the effective state.
    if (e->type() == QEvent::EnabledChange) label_->setEnabled(isEnabled());
}

void TLabeledEdit::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    // A release outside the edit, after dragging away, is no click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        Fire([&] { OnClick(this); });
}

TComboBox::TComboBox(QWidget* parent) : TControl<QComboBox>(parent) {
    // Only a user's choice runs OnChange, never a change made by the program.
    QObject::connect(this, &QComboBox::activated, [this](int) {
        if (OnChange) Fire([&] { OnChange(this); });
    });
}

void TComboBox::ItemsClear() {
    clear();
}

void TComboBox::ItemsAdd(const std::string& item) {
    // A list gains no selection by being filled.
    const bool none = currentIndex() < 0;
    addItem(QString::fromStdString(item));
    if (none) setCurrentIndex(-1);
}

int TComboBox::ItemsIndexOf(const std::string& item) const {
    // The match is exact, case included, and the first of several equal items wins.
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).toStdString() == item) return i;
    }
    return -1;
}

void TComboBox::Choose(int i) {
    setCurrentIndex(i);
    // setCurrentIndex does not emit activated, so OnChange is called directly, even when i was
    // already the current item.
    if (OnChange) Fire([&] { OnChange(this); });
}

void TComboBox::showPopup() {
    popupOpen_ = true;
    QComboBox::showPopup();
}

void TComboBox::hidePopup() {
    // Also called when the box is hidden or destroyed with no list open.
    const bool wasOpen = popupOpen_;
    // Cleared before the base call, so a nested hidePopup finds no open list and SendMissedLeaves
    // runs once per opening.
    popupOpen_ = false;
    QComboBox::hidePopup();
    if (wasOpen) SendMissedLeaves(this);
}

namespace {
// The class library's check box: a 13-pixel box and 4 pixels before the caption, which the
// forms' widths were laid out for (the desktop styles take several pixels more and would cut
// the captions' ends).
class CheckBoxMetrics : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
                return 13;
            case PM_CheckBoxLabelSpacing:
                return 4;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};
}  // namespace

TCheckBox::TCheckBox(QWidget* parent) : TControl<QCheckBox>(parent) {
    // One style serves all check boxes. setStyle takes no ownership, so the application is made
    // its parent.
    static QStyle* const metrics = [] {
        auto* style = new CheckBoxMetrics;
        style->setParent(qApp);  // lives as long as the application
        return style;
    }();
    setStyle(metrics);
}

TGroupBox::TGroupBox(QWidget* parent) : TControl<QGroupBox>(parent) {}

void TGroupBox::SetEnabled(bool on) {
    // Qt's own enabled state is left alone, so the children are not greyed; eventFilter does the
    // blocking.
    enabled_ = on;
}

void TGroupBox::childEvent(QChildEvent* e) {
    QGroupBox::childEvent(e);
    // The filter goes on direct child widgets as they are added, whatever enabled_ is then, so
    // later switches need no further work.
    if (e->added() && e->child()->isWidgetType()) e->child()->installEventFilter(this);
}

bool TGroupBox::eventFilter(QObject* watched, QEvent* e) {
    // Returning true ends the event here, before the child sees it.
    if (!enabled_ && (IsUserInput(e->type()) || e->type() == QEvent::FocusIn)) return true;
    return QGroupBox::eventFilter(watched, e);
}

TPanel::TPanel(QWidget* parent) : TControl<QFrame>(parent), caption_(new QLabel(this)) {
    // A panel hides what lies beneath it, as the settings panel over the group list does.
    setAutoFillBackground(true);
    caption_->setAlignment(Qt::AlignCenter);
    // The caption covers the whole panel, so without this it would take the mouse events meant for
    // the panel.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetBevelOuter(TBevelCut::bvRaised);
}

void TPanel::SetBevelOuter(TBevelCut cut) {
    switch (cut) {
        case TBevelCut::bvNone:
            setFrameStyle(QFrame::NoFrame);
            break;
        case TBevelCut::bvLowered:
            setFrameStyle(QFrame::Panel | QFrame::Sunken);
            break;
        case TBevelCut::bvRaised:
            setFrameStyle(QFrame::Panel | QFrame::Raised);
            break;
    }
    setLineWidth(1);
}

void TPanel::SetCaptionFont(int height, bool bold) {
    caption_->setFont(FormFont(height, bold));
}

void TPanel::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    caption_->setGeometry(rect());
}

TRadioGroup::TRadioGroup(QWidget* parent) : TControl<QGroupBox>(parent) {}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
    // The old choice goes with the old buttons, so ItemIndex is -1 until a new one is made.
    for (auto* b : buttons_) delete b;
    buttons_.clear();
    for (const auto& item : items) {
        auto* b = new QRadioButton(QString::fromStdString(item), this);
        // A child added to a parent already on screen stays hidden until shown.
        b->show();
        buttons_.push_back(b);
    }
    PlaceButtons();
}

int TRadioGroup::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i]->isChecked()) return static_cast<int>(i);
    }
    return -1;
}

void TRadioGroup::SetItemIndex(int i) {
    // An index out of range, -1 included, leaves the present choice as it is.
    if (i >= 0 && i < ItemsCount()) buttons_[static_cast<size_t>(i)]->setChecked(true);
}

void TRadioGroup::resizeEvent(QResizeEvent* e) {
    QGroupBox::resizeEvent(e);
    PlaceButtons();
}

void TRadioGroup::PlaceButtons() {
    // Resizes can come before SetItems, and the division below needs at least one button. With a
    // height of 77 and three items the step is (77 - 15 - 2) / 3 = 20, giving tops of 15, 35 and
    // 55.
    if (buttons_.empty()) return;
    // The items share the room below the caption evenly, one per line.
    const int top = 15;
    const int step = (height() - top - 2) / static_cast<int>(buttons_.size());
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setGeometry(8, top + static_cast<int>(i) * step, width() - 12, step);
}

TImage::TImage(QWidget* parent) : TControl<QLabel>(parent) {}

void TImage::SetPicture(const QPixmap& picture, bool autoSize) {
    setPixmap(picture);
    // Fits the control to this picture once; the flag is not kept for later ones.
    if (autoSize) resize(picture.size());
}

}  // namespace vcl
