// The standard controls of the forms: buttons, labels, edits, combo boxes, check boxes, group
// boxes, panels, radio groups and images.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <string>
#include <vector>

#include "gui/vcl/control.h"

namespace vcl {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TButton : public TControl<QPushButton> {
  public:
    explicit TButton(QWidget* parent);
    std::string Caption() const { return text().toStdString(); }
    void SetCaption(const std::string& c) { setText(QString::fromStdString(c)); }
    // Runs OnClick as a user's click would (nothing when disabled).
    void Click();
    // Drawn as a split button: a drop-down arrow at its right end, with no menu of its own, so
    // that a click on the arrow does nothing.
    void SetSplitButton(bool on);
    bool SplitButton() const { return split_; }
    TNotifyEvent OnClick;

  protected:
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    QStyleOptionButton SplitOption() const;
    // The x of the line between the caption and the arrow part.
    int DividerX(const QStyleOptionButton& option) const;
    bool split_ = false;
};

class TLabel : public TControl<QLabel> {
  public:
    explicit TLabel(QWidget* parent);
    std::string Caption() const { return text().toStdString(); }
    void SetCaption(const std::string& c);
    // With AutoSize the label fits its text whenever the text changes.
    void SetAutoSize(bool on);
    void SetWordWrap(bool on) { setWordWrap(on); }
    void SetAlignment(TAlignment a, bool verticalCentre = false);
    void SetTransparent(bool on);

  private:
    bool autoSize_ = false;
};

enum class TLabelPosition { lpAbove, lpRight };

// A key event: the key as the Windows virtual-key code (13 Enter, 27 Escape; letters and digits
// as their upper-case character); a handler may change it.
using TKeyEvent = std::function<void(TObject* sender, int& key)>;
int VirtualKeyOf(const QKeyEvent* e);

// An edit with its own label beside it, which moves with the edit.
class TLabeledEdit : public TControl<QLineEdit> {
  public:
    explicit TLabeledEdit(QWidget* parent);
    std::string Text() const { return text().toStdString(); }
    void SetText(const std::string& t) { setText(QString::fromStdString(t)); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    void SetLabelCaption(const std::string& c);
    void SetLabelPosition(TLabelPosition p);
    void SetAlignment(TAlignment a);
    void setVisible(bool visible) override;
    void SelectAll() { selectAll(); }
    void SetFocus() { setFocus(); }
    // Off: the selection survives the loss of the focus and stays marked.
    void SetHideSelection(bool on) { hideSelection_ = on; }
    TNotifyEvent OnClick;
    // Before the edit handles a key; OnKeyUp once when the key is let go (not for auto-repeat).
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void PlaceLabel();
    QLabel* label_;
    TLabelPosition position_ = TLabelPosition::lpAbove;
    bool hideSelection_ = true;
};

// A drop-down list: the text is always one of the items, or empty with no selection.
class TComboBox : public TControl<QComboBox> {
  public:
    explicit TComboBox(QWidget* parent);
    void ItemsClear();
    void ItemsAdd(const std::string& item);
    int ItemsCount() const { return count(); }
    std::string Item(int i) const { return itemText(i).toStdString(); }
    int ItemsIndexOf(const std::string& item) const;
    int ItemIndex() const { return currentIndex(); }
    // -1 clears the selection; the change handler does not run.
    void SetItemIndex(int i) { setCurrentIndex(i); }
    std::string Text() const {
        return ItemIndex() < 0 ? std::string() : currentText().toStdString();
    }
    // Picks an item as the user would: selects it and runs OnChange.
    void Choose(int i);
    TNotifyEvent OnChange;

    void showPopup() override;
    // Closes the open list; a pointer that has left the box meanwhile counts as leaving it.
    void hidePopup() override;

  private:
    bool popupOpen_ = false;
};

class TCheckBox : public TControl<QCheckBox> {
  public:
    explicit TCheckBox(QWidget* parent);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
    std::string Caption() const { return text().toStdString(); }
    void SetCaption(const std::string& c) { setText(QString::fromStdString(c)); }
};

// A framed box. A disabled box keeps its controls from taking input but leaves their look to
// their own Enabled.
class TGroupBox : public TControl<QGroupBox> {
  public:
    explicit TGroupBox(QWidget* parent);
    std::string Caption() const { return title().toStdString(); }
    void SetCaption(const std::string& c) { setTitle(QString::fromStdString(c)); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void childEvent(QChildEvent* e) override;

  private:
    bool enabled_ = true;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TControl<QFrame> {
  public:
    explicit TPanel(QWidget* parent);
    std::string Caption() const { return caption_->text().toStdString(); }
    void SetCaption(const std::string& c) { caption_->setText(QString::fromStdString(c)); }
    void SetBevelOuter(TBevelCut cut);
    void SetCaptionFont(int height, bool bold);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    QLabel* caption_;
};

class TRadioGroup : public TControl<QGroupBox> {
  public:
    explicit TRadioGroup(QWidget* parent);
    void SetCaption(const std::string& c) { setTitle(QString::fromStdString(c)); }
    void SetItems(const std::vector<std::string>& items);
    int ItemIndex() const;
    void SetItemIndex(int i);
    int ItemsCount() const { return static_cast<int>(buttons_.size()); }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void PlaceButtons();
    std::vector<QRadioButton*> buttons_;
};

class TImage : public TControl<QLabel> {
  public:
    explicit TImage(QWidget* parent);
    // With AutoSize the image takes the size of its picture.
    void SetPicture(const QPixmap& picture, bool autoSize);
};

}  // namespace vcl
