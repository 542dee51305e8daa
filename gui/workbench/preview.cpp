// Preview playback: the lead-in "bin/Play.wav", then the chosen sound or the shown group's
// sounds in play order, with one Play/Stop toggle on three controls.
#include "gui/workbench/grid_columns.h"
#include "gui/workbench/installation.h"
#include "gui/workbench/main_form.h"

using group_item_columns::kCode;
using sound_list_columns::kFilePath;

void TForm1::SetPlayCaptions(const std::string& caption) {
    BT_PlayVoice->SetCaption(caption);
    PMB_FilePlay->SetCaption(caption);
    PMB_GrpPlay->SetCaption(caption);
    // "Stop" stays usable on any row; "Play" follows the row again. The mute editor keeps the
    // button disabled while it is open.
    if (!GB_MuteTime->Visible()) ApplySoundSelection(SG_FileList->Row());
}

void TForm1::PlayPreviewFile(const std::string& path) {
    try {
        MP_Play->FileName = path;
        MP_Play->Open();
        MP_Play->Notify = true;
        MP_Play->Play();
    } catch (...) {
        // The application's box shows the player's message; the preview is over.
        PlayQueue.clear();
        SetPlayCaptions("Play");
        throw;
    }
}

void TForm1::StartPreview() {
    SetPlayCaptions("Stop");
    PlayPreviewFile(ProgramFolder() + "bin/Play.wav");
}

void TForm1::StopPreview() {
    PlayQueue.clear();
    if (MP_Play->IsOpen()) MP_Play->Stop();
    SetPlayCaptions("Play");
}

void TForm1::BT_PlayVoiceClick(vcl::TObject*) {
    if (BT_PlayVoice->Caption() != "Play") {
        StopPreview();
        return;
    }
    PlayQueue.clear();
    PlayQueue.push_back(SG_FileList->Cell(kFilePath, SG_FileList->Row()));
    StartPreview();
}

void TForm1::PMB_GrpPlayClick(vcl::TObject*) {
    if (BT_PlayVoice->Caption() != "Play") {
        StopPreview();
        return;
    }
    PlayQueue.clear();
    for (int r = 1; r < SG_GrpTab->RowCount(); ++r) {
        const std::string code = SG_GrpTab->Cell(kCode, r);
        SoundEntry sound;
        if (code.empty() || !FindSound(code.substr(0, 5), sound)) continue;
        if (!IsMutePath(sound.FilePath)) PlayQueue.push_back(sound.FilePath);
    }
    StartPreview();
}

void TForm1::MP_PlayNotify(vcl::TObject*) {
    // A play that Stop, or the next file, cut short says nothing about the queue.
    const vcl::TMPNotifyValues value = MP_Play->NotifyValue();
    if (value == vcl::TMPNotifyValues::nvAborted || value == vcl::TMPNotifyValues::nvSuperseded)
        return;
    if (PlayQueue.empty()) {
        if (MP_Play->IsOpen()) MP_Play->Stop();
        SetPlayCaptions("Play");
        return;
    }
    const std::string path = PlayQueue.front();
    PlayQueue.pop_front();
    PlayPreviewFile(path);
}
