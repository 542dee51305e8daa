// The sound list: wave files and mutes in SG_FileList, its buttons and menus, and adding a sound
// to the selected voice group.
#include <QPoint>
#include <algorithm>

#include "gui/vcl/desktop.h"
#include "gui/workbench/grid_clicks.h"
#include "gui/workbench/grid_columns.h"
#include "gui/workbench/main_form.h"
#include "soundproject/project/memory_estimate.h"
#include "soundproject/project/sound_sizes.h"
#include "soundproject/project/wave_header.h"

using namespace sound_list_columns;
using group_list_columns::kItemList;

namespace {

// Returns what follows the last slash: "a/b.wav" gives "b.wav". A path without a slash comes back
// whole, and one that ends in a slash gives an empty name.
std::string NamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string TForm1::Message(const char* key, const char* defaultText) const {
    return LangIni->ReadString("Message", key, defaultText);
}

// The leading :: selects the free function of the same name. Without it this member would call
// itself without end; the two readers below follow the same pattern.
int TForm1::CheckWavHeader(const std::string& path) const {
    return ::CheckWavHeader(path);
}
std::uint32_t TForm1::ReadWavSampleRate(const std::string& path) const {
    return ::ReadWavSampleRate(path);
}
std::uint32_t TForm1::ReadWavDataSize(const std::string& path) const {
    return ::ReadWavDataSize(path);
}

// A row counts as blank when its sound id cell is empty. With no blank row the result is the row
// count, one past the last row, so a caller must not take it for an existing row.
int TForm1::FirstBlankRow() const {
    for (int r = 0; r < SG_FileList->RowCount(); ++r)
        if (SG_FileList->Cell(kSoundId, r).empty()) return r;
    return SG_FileList->RowCount();
}

SoundEntry TForm1::SoundListRow(int row) const {
    return {SG_FileList->Cell(kFileName, row), SG_FileList->Cell(kRate, row),
            SG_FileList->Cell(kSize, row),     SG_FileList->Cell(kType, row),
            SG_FileList->Cell(kFilePath, row), SG_FileList->Cell(kSoundId, row)};
}

// Copies the first row with this id into entry; when none matches, entry stays as it was. An empty
// id would match a blank row, so callers should rule it out first, as the group preview does.
bool TForm1::FindSound(const std::string& soundId, SoundEntry& entry) const {
    for (int r = 0; r < SG_FileList->RowCount(); ++r) {
        if (SG_FileList->Cell(kSoundId, r) != soundId) continue;
        entry = SoundListRow(r);
        return true;
    }
    return false;
}

// Fills the first blank row and gives it a new id; the SoundId of the argument is ignored.
bool TForm1::AddSoundRow(const SoundEntry& cells) {
    const int b = FirstBlankRow();
    // The new number is one above that of the last filled row, so gaps left by removed sounds stay
    // open: after 1, 2 and 4 comes 5. Removing the last sound frees its number for reuse, which is
    // harmless to the groups because RemoveSound strips the old id from them.
    const int n = SoundIdNumber(SG_FileList->Cell(kSoundId, b - 1)) + 1;
    if (n > kMaxSoundNumber) {
        vcl::MessageBox(this,
                        "The sound list is full: it holds at most " +
                            std::to_string(kMaxSoundNumber) + " sounds.",
                        "Add File Error!", vcl::MB_OK | vcl::MB_ICONERROR);
        return false;
    }
    // The grid grows by one row for each sound added. With four rows and row 3 blank, row 3 is
    // filled and row 4 becomes the new spare row.
    SG_FileList->SetRowCount(SG_FileList->RowCount() + 1);
    SG_FileList->SetCell(kFileName, b, cells.FileName);
    SG_FileList->SetCell(kRate, b, cells.Rate);
    SG_FileList->SetCell(kSize, b, cells.Size);
    SG_FileList->SetCell(kType, b, cells.Type);
    SG_FileList->SetCell(kFilePath, b, cells.FilePath);
    SG_FileList->SetCell(kSoundId, b, SoundIdText(n));
    return true;
}

// False when no more sounds can be added.
bool TForm1::AddWaveFile(const std::string& path, int& firstBlank) {
    if (!IsScriptSafePath(path)) {
        vcl::MessageBox(this,
                        "The path of \"" + NamePart(path) +
                            "\" holds a double quote or a control character, which the voice "
                            "script cannot carry. Rename the file or its folder.",
                        "Add File Error!", vcl::MB_OK | vcl::MB_ICONERROR);
        // A refused file does not mean a full list: true lets PMB_AddClick go on with the next
        // chosen path.
        return true;
    }
    if (CheckWavHeader(path) != 0) {
        vcl::MessageBox(this,
                        Message("Msg006", "File") + "\"" + NamePart(path) + "\"" +
                            Message("Msg004", "is not a 8-bit mono wave file!"),
                        "Add File Error!", vcl::MB_OK | vcl::MB_ICONERROR);
        return true;
    }
    // Covers the rows filled so far, including files added earlier in the same batch. Paths are
    // compared as exact text, so another spelling of the same file counts as a different one.
    for (int r = 1; r < firstBlank; ++r) {
        if (SG_FileList->Cell(kFilePath, r) == path) {
            vcl::MessageBox(this, Message("Msg003", "Same wave file has been added:") + "\n" + path,
                            "Error", vcl::MB_OK | vcl::MB_ICONINFORMATION);
            return true;
        }
    }
    SoundEntry cells;
    cells.FileName = NamePart(path);
    cells.Rate = std::to_string(ReadWavSampleRate(path));
    cells.Type = kPcmType;
    cells.Size = std::to_string(ReadWavDataSize(path));
    cells.FilePath = path;
    if (!AddSoundRow(cells)) return false;
    // Keeps the caller's counter in step with the row just filled, so the next file is also
    // compared with this one.
    ++firstBlank;
    return true;
}

void TForm1::PMB_AddClick(vcl::TObject* sender) {
    if (!O_AddFile.Execute()) return;
    int firstBlank = FirstBlankRow();
    for (const std::string& path : O_AddFile.Files)
        if (!AddWaveFile(path, firstBlank)) break;
    // Selects the last filled row. When the list is still empty firstBlank is 1, and the lower
    // bound keeps the selection on row 1 instead of the header row 0.
    SG_FileList->SetRow(std::max(1, firstBlank - 1));
    UpdateMemoryUsage(sender);
    // Called directly because the row number may not have changed: the first sound goes into row
    // 1, which may already be selected, and its buttons must still be enabled.
    ApplySoundSelection(SG_FileList->Row());
}

void TForm1::PMB_FileAddClick(vcl::TObject* sender) {
    PMB_AddClick(sender);
}

void TForm1::BT_ItemCtlClick(vcl::TObject*) {
    const QPoint origin = BT_ItemCtl->mapToGlobal(QPoint(0, 0));
    // Opens the menu with its origin 42 pixels above the top edge of the button.
    PM_ItemSelect->Popup(origin.x(), origin.y() - 42);
}

// Sets the buttons from the row's cells. A blank row disables Remove and Edit, while a typed row
// whose path marks a mute allows both but cannot start a preview.
void TForm1::ApplySoundSelection(int row) {
    const bool hasType = !SG_FileList->Cell(kType, row).empty();
    const std::string path = SG_FileList->Cell(kFilePath, row);
    BT_Remove->SetEnabled(hasType);
    BT_EditFL->SetEnabled(hasType);
    // A running preview is stopped with the same button, whatever row is selected.
    BT_PlayVoice->SetEnabled(BT_PlayVoice->Caption() != "Play" ||
                             (!path.empty() && !IsMutePath(path)));
}

void TForm1::SG_FileListSelectCell(vcl::TObject*, int, int row, bool&) {
    ApplySoundSelection(row);
}

void TForm1::SG_FileListMouseDown(vcl::TObject*, vcl::TMouseButton button, int x, int y) {
    const int row = SelectRightClickedRow(SG_FileList, button, x, y);
    // Zero means there is no sound row to act on, so no menu opens.
    if (row == 0) return;
    PMB_Remove->SetEnabled(!SG_FileList->Cell(kSoundId, row).empty());
    PMB_FileEdit->SetEnabled(!SG_FileList->Cell(kType, row).empty());
    PMB_FilePlay->SetEnabled(BT_PlayVoice->Caption() != "Play" ||
                             CellNumber(SG_FileList->Cell(kRate, row)) != 0);
    PMB_FileAdd->SetEnabled(true);
    PMB_MuteAdd->SetEnabled(true);
    PopupAtMouse(PM_FileList, SG_FileList, x, y);
}

void TForm1::SG_FileListDblClick(vcl::TObject* sender) {
    const int row = SG_FileList->Row();
    if (SG_FileList->Cell(kFileName, row).empty()) return;
    const int group = SG_GrpList->Row();
    if (group < 1 || group >= SG_GrpList->RowCount()) return;
    // A group's item list is one string of items placed end to end. The new item is the sound's id
    // followed by "1", and it goes last, so the same sound can occur several times in a group.
    SG_GrpList->SetCell(
        kItemList, group,
        SG_GrpList->Cell(kItemList, group) + SG_FileList->Cell(kSoundId, row) + "1");
    ShowGroupItems(group);
    UpdateMemoryUsage(sender);
}

// Removes the selected sound from the list and from each voice group. The remaining sounds keep
// their ids, so the group items that refer to them stay valid.
void TForm1::RemoveSound() {
    const int r = SG_FileList->Row();
    // Read before the rows shift, since the shift overwrites this row and the id is still needed
    // for the groups.
    const std::string id = SG_FileList->Cell(kSoundId, r);
    if (id.empty()) return;
    const int rows = SG_FileList->RowCount();
    // Moves each later row up by one, then drops the last. With five rows and row 2 removed, rows
    // 3 and 4 move to 2 and 3, and four rows remain.
    for (int row = r; row < rows - 1; ++row)
        for (int c = 0; c < SG_FileList->ColCount(); ++c)
            SG_FileList->SetCell(c, row, SG_FileList->Cell(c, row + 1));
    SG_FileList->SetRowCount(rows - 1);
    for (int g = 1; g < SG_GrpList->RowCount(); ++g)
        SG_GrpList->SetCell(kItemList, g, WithoutSound(SG_GrpList->Cell(kItemList, g), id));
    ShowGroupItems(SG_GrpList->Row());
}

void TForm1::BT_RemoveClick(vcl::TObject* sender) {
    RemoveSound();
    UpdateMemoryUsage(sender);
    // The same row number now shows another sound or a blank row, so the buttons are set again.
    ApplySoundSelection(SG_FileList->Row());
}

void TForm1::PMB_RemoveClick(vcl::TObject* sender) {
    BT_RemoveClick(sender);
}
void TForm1::PMB_MuteAddClick(vcl::TObject* sender) {
    PMB_AddMuteClick(sender);
}
void TForm1::PMB_FileEditClick(vcl::TObject* sender) {
    BT_EditFLClick(sender);
}
void TForm1::PMB_FilePlayClick(vcl::TObject* sender) {
    BT_PlayVoiceClick(sender);
}
