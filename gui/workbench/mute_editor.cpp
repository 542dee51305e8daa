// Mute intervals with their small editor over the sound list, and switching a wave row between
// raw PCM and the project's compression format.
#include "gui/vcl/desktop.h"
#include "gui/workbench/grid_columns.h"
#include "gui/workbench/main_form.h"
#include "soundproject/project/sound_sizes.h"

using namespace sound_list_columns;

namespace {

// Adds and edits mutes through a small editor laid over the sound list, and switches wave rows
// between PCM and the chosen compression. While the editor is open the list is disabled, so the
// current row stays the edited one, and both OK and Cancel rely on that when they ask for it
// again. muteBeforeEdit_ tells the two cases apart: it holds the old cells of an existing mute,
// and is empty for a new one, which Cancel removes. Both ways out end in CloseMuteEditor, which
// clears this state.
constexpr int kEnterKey = 13;

}  // namespace

void TForm1::PMB_AddMuteClick(vcl::TObject* sender) {
    SoundEntry cells;
    cells.Rate = "--";
    cells.Size = "0";
    cells.Type = kMuteType;
    // Looked up before the row is added: AddSoundRow fills this very row and appends another blank
    // one, so a later search would find the wrong row.
    const int b = FirstBlankRow();
    if (!AddSoundRow(cells)) return;
    SG_FileList->SetRow(b);
    BT_EditFLClick(sender);
}

void TForm1::SetSoundType(int row, const std::string& type) {
    // The length is read from the wave file each time instead of being converted from the size
    // cell, so switching back and forth adds up no rounding.
    const std::uint32_t n = ReadWavDataSize(SG_FileList->Cell(kFilePath, row));
    SG_FileList->SetCell(kType, row, type);
    SG_FileList->SetCell(kSize, row, std::to_string(EncodedSize(type, n)));
}

void TForm1::BT_EditFLClick(vcl::TObject* sender) {
    const int row = SG_FileList->Row();
    const std::string type = SG_FileList->Cell(kType, row);
    if (type.empty()) return;
    if (type == kMuteType) {
        OpenMuteEditor(row);
        return;
    }
    // PCM becomes the project's format and every other type becomes PCM, so a "4-bit ADPCM" row
    // turns to PCM on the first click and to whatever CB_ComFmt shows on the next.
    SetSoundType(row, type == kPcmType ? CB_ComFmt->Text() : kPcmType);
    UpdateMemoryUsage(sender);
}

void TForm1::SetMuteEditorOpen(bool open) {
    for (QWidget* w : std::initializer_list<QWidget*>{SG_FileList, BT_ItemCtl, BT_EditFL, BT_Remove,
                                                      BT_PlayVoice, CB_ComFmt})
        w->setEnabled(!open);
    GB_MuteTime->SetVisible(open);
}

void TForm1::OpenMuteEditor(int row) {
    const std::string fileName = SG_FileList->Cell(kFileName, row);
    muteBeforeEdit_.reset();
    // A mute just added has no file name yet. Only name and path are kept, as they are the only
    // cells the editor changes.
    if (!fileName.empty()) {
        SoundEntry before;
        before.FileName = fileName;
        before.FilePath = SG_FileList->Cell(kFilePath, row);
        muteBeforeEdit_ = before;
    }
    LE_SilTime->SetText(fileName.empty() ? "1" : MuteTimeText(fileName));
    // The grid starts at 30 in the panel, so adding 40 puts the editor 10 pixels below the row's
    // top: a row at 56 in the grid gives 96.
    GB_MuteTime->SetTop(SG_FileList->CellRect(0, row).Top + 40);
    SetMuteEditorOpen(true);
    LE_SilTime->SelectAll();
    LE_SilTime->SetFocus();
}

void TForm1::CloseMuteEditor() {
    SetMuteEditorOpen(false);
    muteBeforeEdit_.reset();
    silTimeEnterPressed_ = false;
    // Brings the current row into view and its buttons up to date.
    SG_FileList->SetRow(SG_FileList->Row());
    // The shown group may hold the mute under its old time.
    ShowGroupItems(SG_GrpList->Row());
}

void TForm1::CommitMuteTime() {
    const int row = SG_FileList->Row();
    const std::string time = LE_SilTime->Text();
    if (!ParseMuteTime(time)) {
        vcl::MessageBox(this, Message("Msg001", "Mute time must be a number  between 1 to 60,000!"),
                        "Warning!", vcl::MB_OK | vcl::MB_ICONINFORMATION);
        return;
    }
    const std::string fileName = MuteFileName(time);
    // Written before the search for duplicates. If the user then declines the removal, the editor
    // stays open with the new time in the row, and Cancel can still restore an existing mute.
    SG_FileList->SetCell(kFileName, row, fileName);
    SG_FileList->SetCell(kFilePath, row, MuteFilePath(time));
    for (int r = 1; r < SG_FileList->RowCount(); ++r) {
        if (r == row || SG_FileList->Cell(kFileName, r) != fileName) continue;
        const int answer =
            vcl::MessageBox(this, Message("Msg002", "Same mute has been added! Remove this one?"),
                            "Error!", vcl::MB_OKCANCEL | vcl::MB_ICONINFORMATION);
        if (answer != vcl::IDOK) {
            LE_SilTime->SelectAll();
            LE_SilTime->SetFocus();
            return;
        }
        // Removes the edited row, not the older match in r. The loop must end here because the
        // rows have shifted.
        RemoveSound();
        UpdateMemoryUsage(this);
        break;
    }
    CloseMuteEditor();
}

void TForm1::BT_MuteTimeSetClick(vcl::TObject*) {
    CommitMuteTime();
}

void TForm1::LE_SilTimeKeyUp(vcl::TObject*, int& key) {
    if (key != kEnterKey) return;
    // The release of an Enter that closed a message box is not an Enter in this edit.
    const bool pressedHere = silTimeEnterPressed_;
    silTimeEnterPressed_ = false;
    if (pressedHere) CommitMuteTime();
}

void TForm1::BT_MuteTimeCancelClick(vcl::TObject* sender) {
    if (muteBeforeEdit_) {
        // Looking at an existing mute loses nothing: it and its group items stay as they were.
        const int row = SG_FileList->Row();
        SG_FileList->SetCell(kFileName, row, muteBeforeEdit_->FileName);
        SG_FileList->SetCell(kFilePath, row, muteBeforeEdit_->FilePath);
    } else {
        RemoveSound();
        UpdateMemoryUsage(sender);
    }
    CloseMuteEditor();
}

void TForm1::CB_ComFmtChange(vcl::TObject* sender) {
    const std::string format = CB_ComFmt->Text();
    for (int r = 1; r < SG_FileList->RowCount(); ++r) {
        const std::string type = SG_FileList->Cell(kType, r);
        // What remains after blank rows, mutes and PCM is compressed sound, which follows the
        // project's format. The estimate is made once, after all sizes are right.
        if (type.empty() || type == kMuteType || type == kPcmType) continue;
        SetSoundType(r, format);
    }
    UpdateMemoryUsage(sender);
}
