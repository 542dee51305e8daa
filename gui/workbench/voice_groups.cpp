// Voice groups: the items of the selected group in SG_GrpTab, the group settings panel and the
// item operations.
#include <algorithm>

#include "gui/workbench/grid_clicks.h"
#include "gui/workbench/grid_columns.h"
#include "gui/workbench/main_form.h"

using namespace group_list_columns;
using namespace group_item_columns;

namespace {

// Rows from 1 on hold items and the last row stays blank, so 13 rows are enough for up to 11
// items.
constexpr int kItemRowsMin = 13;
constexpr int kItemColumns = 6;  // columns 0 to 5; the last column is never written

// Only a '0' as the sixth character reads as Disable; a code too short to have one reads as
// Enable.
const char* BusyText(const std::string& item) {
    return item.size() >= 6 && item[5] == '0' ? "Disable" : "Enable";
}

}  // namespace

// Cuts the group's stored string into codes of kGroupItemLength characters, one per row from row
// 1. A row outside the list gives an empty string, so the whole tab is blanked.
void TForm1::ShowGroupItems(int groupRow) {
    const bool isGroup = groupRow >= 1 && groupRow < SG_GrpList->RowCount();
    const std::string items = isGroup ? SG_GrpList->Cell(kItemList, groupRow) : std::string();
    const int n = static_cast<int>(ItemCount(items));
    // The two extra rows are row 0 and a blank last row, which PMB_GrpRemoveClick copies upwards
    // and RebuildItemList skips: 12 items give 14 rows, 3 items the minimum of 13.
    SG_GrpTab->SetRowCount(std::max(kItemRowsMin, n + 2));
    for (int k = 1; k <= n; ++k) {
        const std::string item =
            items.substr(static_cast<size_t>(k - 1) * kGroupItemLength, kGroupItemLength);
        SoundEntry sound;
        // An item whose sound is gone still gets its row, so that it can be removed.
        if (!FindSound(item.substr(0, 5), sound)) sound.FileName = item.substr(0, 5);
        SG_GrpTab->SetCell(kVoiceFile, k, sound.FileName);
        SG_GrpTab->SetCell(kItemType, k, sound.Type);
        SG_GrpTab->SetCell(kBusyEnable, k, BusyText(item));
        SG_GrpTab->SetCell(4, k, "");
        SG_GrpTab->SetCell(kItemRate, k, sound.Rate);
        SG_GrpTab->SetCell(kCode, k, item);
    }
    // Without this, rows below the last item could keep codes of the group shown before, and
    // RebuildItemList would add them to this group.
    for (int r = n + 1; r < SG_GrpTab->RowCount(); ++r)
        for (int c = 0; c < kItemColumns; ++c) SG_GrpTab->SetCell(c, r, "");
}

void TForm1::SG_GrpListSelectCell(vcl::TObject*, int, int row, bool&) {
    ShowGroupItems(row);
}

// The list is disabled while the panel is open because BT_GrpSetOKClick reads the selected row
// again and must find the same group. Any text other than the one compared, even an empty cell,
// selects the second button.
void TForm1::SG_GrpListDblClick(vcl::TObject*) {
    const int g = SG_GrpList->Row();
    if (g < 1 || g >= SG_GrpList->RowCount()) return;
    RG_Lvl->SetItemIndex(SG_GrpList->Cell(kEdge, g) == "Level" ? 0 : 1);
    RG_Hld->SetItemIndex(SG_GrpList->Cell(kHold, g) == "UnHoldable" ? 0 : 1);
    RG_Rtg->SetItemIndex(SG_GrpList->Cell(kRetrigger, g) == "Non-Retrigger" ? 0 : 1);
    PL_GrpSet->SetVisible(true);
    SG_GrpList->SetEnabled(false);
}

void TForm1::PMB_GrpEditClick(vcl::TObject* sender) {
    SG_GrpListDblClick(sender);
}

void TForm1::BT_GrpSetOKClick(vcl::TObject* sender) {
    const int g = SG_GrpList->Row();
    if (g >= 1 && g < SG_GrpList->RowCount()) {
        // Index 0 must stand for the same text as in SG_GrpListDblClick, or opening the panel and
        // pressing OK would change the setting.
        SG_GrpList->SetCell(kEdge, g, RG_Lvl->ItemIndex() == 0 ? "Level" : "Edge");
        SG_GrpList->SetCell(kHold, g, RG_Hld->ItemIndex() == 0 ? "UnHoldable" : "Holdable");
        SG_GrpList->SetCell(kRetrigger, g,
                            RG_Rtg->ItemIndex() == 0 ? "Non-Retrigger" : "Retrigger");
    }
    BT_GrpSetCnlClick(sender);
}

void TForm1::BT_GrpSetCnlClick(vcl::TObject*) {
    PL_GrpSet->SetVisible(false);
    SG_GrpList->SetEnabled(true);
}

void TForm1::SG_GrpListMouseDown(vcl::TObject*, vcl::TMouseButton button, int x, int y) {
    const int row = SelectRightClickedRow(SG_GrpList, button, x, y);
    if (row == 0) return;
    if (SG_GrpList->Cell(kGroupName, row).empty()) return;
    PopupAtMouse(PM_GrpList, SG_GrpList, x, y);
}

void TForm1::SG_GrpTabMouseDown(vcl::TObject*, vcl::TMouseButton button, int x, int y) {
    const int row = SelectRightClickedRow(SG_GrpTab, button, x, y);
    if (row == 0) return;
    PMB_MoveUp->SetEnabled(row != 1);
    // Moving down needs an item below, since a swap with a blank row would leave a gap. The bound
    // is tested first, so Cell is not asked for a row past the end.
    PMB_MoveDn->SetEnabled(row + 1 < SG_GrpTab->RowCount() &&
                           !SG_GrpTab->Cell(kCode, row + 1).empty());
    PMB_GrpRemove->SetEnabled(true);
    if (SG_GrpTab->Cell(kVoiceFile, row).empty()) return;
    PopupAtMouse(PM_GrpTab, SG_GrpTab, x, y);
}

// Edits go to the grid first and the group's string is then rebuilt from it, so row order becomes
// item order: AAAAA1 above BBBBB0 gives AAAAA1BBBBB0. Blank rows add nothing.
void TForm1::RebuildItemList() {
    const int g = SG_GrpList->Row();
    if (g < 1 || g >= SG_GrpList->RowCount()) return;
    std::string items;
    for (int r = 1; r < SG_GrpTab->RowCount() - 1; ++r) items += SG_GrpTab->Cell(kCode, r);
    SG_GrpList->SetCell(kItemList, g, items);
}

void TForm1::PMB_GrpRemoveClick(vcl::TObject* sender) {
    const int rows = SG_GrpTab->RowCount();
    // The last step copies the blank last row over the row above it, so no duplicate of the final
    // item remains.
    for (int r = SG_GrpTab->Row(); r < rows - 1; ++r)
        for (int c = 0; c < SG_GrpTab->ColCount(); ++c)
            SG_GrpTab->SetCell(c, r, SG_GrpTab->Cell(c, r + 1));
    if (rows > kItemRowsMin) SG_GrpTab->SetRowCount(rows - 1);
    RebuildItemList();
    UpdateMemoryUsage(sender);
}

// All columns move together, because the code column decides what is stored and the others must
// still describe it.
void TForm1::SwapItemRows(int a, int b) {
    for (int c = 0; c < kItemColumns; ++c) {
        const std::string t = SG_GrpTab->Cell(c, a);
        SG_GrpTab->SetCell(c, a, SG_GrpTab->Cell(c, b));
        SG_GrpTab->SetCell(c, b, t);
    }
    RebuildItemList();
}

void TForm1::PMB_MoveUpClick(vcl::TObject*) {
    const int r = SG_GrpTab->Row();
    if (r > 1) SwapItemRows(r, r - 1);
}

void TForm1::PMB_MoveDnClick(vcl::TObject*) {
    const int r = SG_GrpTab->Row();
    if (r + 1 < SG_GrpTab->RowCount() && !SG_GrpTab->Cell(kCode, r + 1).empty())
        SwapItemRows(r, r + 1);
}

void TForm1::SG_GrpTabDblClick(vcl::TObject*) {
    const int r = SG_GrpTab->Row();
    const std::string code = SG_GrpTab->Cell(kCode, r);
    if (code.empty()) return;
    // AAAAA1 becomes AAAAA0 and shows Disable; the first five characters, which identify the
    // sound, stay as they are.
    const bool busy = code.size() >= 6 && code[5] == '1';
    const std::string toggled = code.substr(0, 5) + (busy ? "0" : "1");
    SG_GrpTab->SetCell(kCode, r, toggled);
    SG_GrpTab->SetCell(kBusyEnable, r, BusyText(toggled));
    RebuildItemList();
}
