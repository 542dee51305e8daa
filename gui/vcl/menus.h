// Popup menus, attached to no control: handlers pop them up where they choose.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <string>

#include "gui/vcl/control.h"

namespace vcl {

class TMenuItem {
  public:
    explicit TMenuItem(QAction* action);
    std::string Caption() const { return action_->text().toStdString(); }
    void SetCaption(const std::string& c) { action_->setText(QString::fromStdString(c)); }
    bool Enabled() const { return action_->isEnabled(); }
    void SetEnabled(bool on) { action_->setEnabled(on); }
    // Runs OnClick as a user's choice would (nothing when disabled).
    void Click();
    TNotifyEvent OnClick;

  private:
    QAction* action_;
};

class TPopupMenu : public QMenu {
  public:
    explicit TPopupMenu(QWidget* owner);
    ~TPopupMenu() override;
    TMenuItem* AddItem(const std::string& caption);
    // Shows the menu with its top-left corner at a screen point and returns at once; the chosen
    // item's OnClick runs from the message loop.
    void Popup(int x, int y);
    QPoint PopupPoint() const { return popupPoint_; }

  private:
    std::vector<TMenuItem*> items_;
    QPoint popupPoint_;
    // The widget under the pointer when the menu opened.
    QPointer<QWidget> under_;
};

}  // namespace vcl
