// The memory gauge under the project: the estimate against the chosen chip's ROM size.
#include <algorithm>
#include <climits>

#include "gui/workbench/grid_columns.h"
#include "gui/workbench/installation.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"
#include "soundproject/catalogue/trigger_modes.h"
#include "soundproject/project/memory_estimate.h"

void TForm1::UpdateMemoryUsage(vcl::TObject* sender) {
    CG_MemUsg->SetMinValue(0);
    const int k = IndexOfSymbol(CB_Device->Text());
    const TInfo device = k >= 0 ? DeviceInfo[static_cast<size_t>(k)] : TInfo();
    if (device.Size > 0) CG_MemUsg->SetMaxValue(device.Size);

    const vcl::TIniFile modeIni(
        ModeIniPath(ProgramFolder(), device.Section, GetTriggerModeCode(sender)));
    const std::int64_t offset = ModeOffset(modeIni.ReadString("Global", "Offset", "600"));
    std::vector<std::string> sizes, items;
    for (int r = 1; r < SG_FileList->RowCount(); ++r)
        sizes.push_back(SG_FileList->Cell(sound_list_columns::kSize, r));
    for (int r = 1; r < SG_GrpList->RowCount(); ++r)
        items.push_back(SG_GrpList->Cell(group_list_columns::kItemList, r));
    const std::int64_t e = MemoryEstimate(offset, sizes, items);
    CG_MemUsg->SetProgress(static_cast<int>(std::min<std::int64_t>(e, INT_MAX)));

    // Without a size the chip can hold nothing: no percentage against an older device's size.
    const bool fits = device.Size > 0 && EstimateFits(e, device.Size);
    LB_MemUsg->SetCaption(device.Size > 0 ? MemoryUsageText(e, device.Size) : "Memory Usage: --%");
    LB_MemUsg->SetFontColor(fits ? vcl::clBlue : vcl::clRed);
    estimateFits_ = fits;
    ShowCompileState();
}

void TForm1::ShowCompileState() {
    // While a tool runs a compile could not start its own.
    BT_Compile->SetEnabled(estimateFits_ && !compiling_ && !ToolBusy());
}
