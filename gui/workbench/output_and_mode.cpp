// Choosing the device's output stage and trigger mode, and the mode's I/O table and groups.
#include <algorithm>
#include <cstdio>

#include "gui/vcl/desktop.h"
#include "gui/workbench/installation.h"
#include "gui/workbench/main_form.h"
#include "soundproject/catalogue/trigger_modes.h"

namespace {

// More groups than any chip offers would only exhaust memory in the group grid.
constexpr long long kMaxGroups = 9999;

// Builds the key numbers of the mode file: 7 gives "07" and so "Cell07", 10 gives "Cell10".
std::string TwoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Pads to three digits but cuts nothing off: 7 gives "Group: 007" and 1000 gives "Group: 1000".
std::string GroupName(int g) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "Group: %03d", g);
    return buf;
}

}  // namespace

std::string TForm1::CurrentSection() const {
    return SectionOfSymbol(CB_Device->Text());
}

void TForm1::CB_DeviceChange(vcl::TObject* sender) {
    // The groups may change under an open settings panel, whose OK would write the wrong one.
    BT_GrpSetCnlClick(sender);
    const std::string section = CurrentSection();
    if (section.empty()) return;

    // The lists are refilled before CB_TgModeChange runs, since that method reads the mode from
    // CB_TgMode. An empty list gets index -1, which means no choice.
    CB_VoutSel->ItemsClear();
    for (const auto& item : OutputStageItems(SetupIni->ReadInteger(section, "Vout", 0),
                                             SetupIni->ReadInteger(section, "Cout", 0)))
        CB_VoutSel->ItemsAdd(item);
    CB_VoutSel->SetItemIndex(CB_VoutSel->ItemsCount() > 0 ? 0 : -1);

    // Saved before the list is cleared, so the mode survives a change of device when the new one
    // offers it too; otherwise the first mode is taken.
    const std::string mode = CB_TgMode->Text();
    CB_TgMode->ItemsClear();
    for (const auto& item : TriggerModeItems(SetupIni->ReadInteger(section, "Pack", 0)))
        CB_TgMode->ItemsAdd(item);
    const int kept = CB_TgMode->ItemsIndexOf(mode);
    CB_TgMode->SetItemIndex(kept >= 0 ? kept : CB_TgMode->ItemsCount() > 0 ? 0 : -1);

    // A successful mode change has already made the estimate; only the early return leaves it to
    // be done here.
    if (!CB_TgModeChange(sender)) UpdateMemoryUsage(sender);
}

bool TForm1::CB_TgModeChange(vcl::TObject* sender) {
    BT_GrpSetCnlClick(sender);
    const std::string section = CurrentSection();
    if (section.empty()) return false;
    const std::string code = GetTriggerModeCode(sender);
    if (code.empty()) return false;
    const vcl::TIniFile modeIni(ModeIniPath(ProgramFolder(), section, code));

    // The table has two rows, so only 0 or 1 title rows fit; other values are held to that.
    SG_IOSetting->SetFixedRows(std::clamp(modeIni.ReadInteger("Global", "Fixed", 1), 0, 1));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c <= 10; ++c) {
            SG_IOSetting->SetCell(
                c, r, modeIni.ReadString("Line" + std::to_string(r), "Cell" + TwoDigits(c), ""));
        }
    }

    // Groups up to this number keep their settings and column 5; later ones get the defaults.
    // Going from 4 groups to 8 resets 5 to 8, while column 4 is cleared in all of them.
    const int old = SG_GrpList->RowCount() - 1;
    const long long groups =
        std::min<long long>(modeIni.ReadInteger("Global", "MaxSec", 1), kMaxGroups);
    // One row is added for the titles, so 8 groups need 9 rows. Zero or a negative count still
    // gives 2 rows, a single group, so that row 1 can be selected below.
    SG_GrpList->SetRowCount(groups + 1 <= 1 ? 2 : static_cast<int>(groups + 1));
    for (int g = 1; g < SG_GrpList->RowCount(); ++g) {
        SG_GrpList->SetCell(0, g, GroupName(g));
        SG_GrpList->SetCell(4, g, "");
        if (g > old) {
            SG_GrpList->SetCell(1, g, "Level");
            SG_GrpList->SetCell(2, g, "UnHoldable");
            SG_GrpList->SetCell(3, g, "Non-Retrigger");
            SG_GrpList->SetCell(5, g, "");
        }
    }
    SG_GrpList->SetFixedRows(1);
    SG_GrpList->SetRow(1);
    ShowGroupItems(SG_GrpList->Row());
    UpdateMemoryUsage(sender);
    return true;
}

std::string TForm1::GetTriggerModeCode(vcl::TObject*) {
    return TriggerModeCodeOf(CB_TgMode->Text());
}

// Does nothing unless both a device and a mode are chosen, as the path of the note is built from
// the two.
void TForm1::BT_AppNoteClick(vcl::TObject* sender) {
    const std::string section = CurrentSection();
    if (section.empty()) return;
    const std::string code = GetTriggerModeCode(sender);
    if (code.empty()) return;
    vcl::TheDesktop().Open(this, AppNotePdfPath(ProgramFolder(), section, code));
}
