/*
 * Wraps Qt menus and actions so that a choice runs the item's OnClick, and remembers the widget
 * under the pointer before opening, for SendMissedLeaves when the menu hides.
 */
#include "gui/vcl/menus.h"

#include <QApplication>
#include <QCursor>

namespace vcl {

TMenuItem::TMenuItem(QAction* action) : action_(action) {
    QObject::connect(action_, &QAction::triggered, [this] {
        if (OnClick) Fire([&] { OnClick(action_); });
    });
}

void TMenuItem::Click() {
    if (action_->isEnabled()) action_->trigger();
}

TPopupMenu::TPopupMenu(QWidget* owner) : QMenu(owner) {
    QObject::connect(this, &QMenu::aboutToHide, [this] { SendMissedLeaves(under_); });
}

TPopupMenu::~TPopupMenu() {
    // The menu owns its actions, but the items are no QObjects and must be deleted here.
    for (TMenuItem* item : items_) delete item;
}

TMenuItem* TPopupMenu::AddItem(const std::string& caption) {
    items_.push_back(new TMenuItem(addAction(QString::fromStdString(caption))));
    return items_.back();
}

void TPopupMenu::Popup(int x, int y) {
    popupPoint_ = QPoint(x, y);
    under_ = QApplication::widgetAt(QCursor::pos());
    popup(popupPoint_);
}

}  // namespace vcl
