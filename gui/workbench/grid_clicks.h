// The right click of the project editor's grids: the row under the mouse becomes current, and a
// menu pops up where the mouse is.
#pragma once

#include "gui/vcl/grids.h"
#include "gui/vcl/menus.h"

// The row under a right click, made current; 0 for another button, the title row or outside
// the rows.
inline int SelectRightClickedRow(vcl::TStringGrid* grid, vcl::TMouseButton button, int x, int y) {
    if (button != vcl::TMouseButton::mbRight) return 0;
    int col, row;
    grid->MouseToCell(x, y, col, row);
    if (row < 1 || row >= grid->RowCount()) return 0;
    grid->SetRow(row);
    return row;
}

inline void PopupAtMouse(vcl::TPopupMenu* menu, const vcl::TStringGrid* grid, int x, int y) {
    const QPoint at = grid->ClientToScreen(x, y);
    menu->Popup(at.x(), at.y());
}
