// The project editor's events: sound list, mute editor, compression format, voice groups and
// preview.
#include "gui/workbench/main_form.h"

// Connects the editor's controls to the form's handler methods. Menu items that repeat a button
// have handlers of their own, which forward to the button's handler.
void TForm1::BindProjectEditor() {
    // Turns a member function pointer into an event callback. The callback holds the bare form
    // pointer, so it must not be called after the form is gone.
    auto click = [this](void (TForm1::*handler)(vcl::TObject*)) {
        return [this, handler](vcl::TObject* s) { (this->*handler)(s); };
    };
    auto mouseDown = [this](void (TForm1::*handler)(vcl::TObject*, vcl::TMouseButton, int, int)) {
        return [this, handler](vcl::TObject* s, vcl::TMouseButton b, int x, int y) {
            (this->*handler)(s, b, x, y);
        };
    };

    PMB_Add->OnClick = click(&TForm1::PMB_AddClick);
    PMB_FileAdd->OnClick = click(&TForm1::PMB_FileAddClick);
    BT_ItemCtl->OnClick = click(&TForm1::BT_ItemCtlClick);
    // The last argument is passed on by reference, so the handler could refuse the selection
    // through it.
    SG_FileList->OnSelectCell = [this](vcl::TObject* s, int c, int r, bool& can) {
        SG_FileListSelectCell(s, c, r, can);
    };
    SG_FileList->OnMouseDown = mouseDown(&TForm1::SG_FileListMouseDown);
    SG_FileList->OnDblClick = click(&TForm1::SG_FileListDblClick);
    BT_Remove->OnClick = click(&TForm1::BT_RemoveClick);
    PMB_Remove->OnClick = click(&TForm1::PMB_RemoveClick);
    PMB_MuteAdd->OnClick = click(&TForm1::PMB_MuteAddClick);
    PMB_FileEdit->OnClick = click(&TForm1::PMB_FileEditClick);
    PMB_FilePlay->OnClick = click(&TForm1::PMB_FilePlayClick);

    PMB_AddMute->OnClick = click(&TForm1::PMB_AddMuteClick);
    BT_EditFL->OnClick = click(&TForm1::BT_EditFLClick);
    BT_MuteTimeSet->OnClick = click(&TForm1::BT_MuteTimeSetClick);
    BT_MuteTimeCancel->OnClick = click(&TForm1::BT_MuteTimeCancelClick);
    // Records that Enter (key code 13) was pressed in this field. A key release alone does not
    // tell where its press began.
    LE_SilTime->OnKeyDown = [this](vcl::TObject*, int& key) {
        if (key == 13) silTimeEnterPressed_ = true;
    };
    LE_SilTime->OnKeyUp = [this](vcl::TObject* s, int& key) { LE_SilTimeKeyUp(s, key); };
    CB_ComFmt->OnChange = click(&TForm1::CB_ComFmtChange);

    SG_GrpList->OnSelectCell = [this](vcl::TObject* s, int c, int r, bool& can) {
        SG_GrpListSelectCell(s, c, r, can);
    };
    SG_GrpList->OnDblClick = click(&TForm1::SG_GrpListDblClick);
    SG_GrpList->OnMouseDown = mouseDown(&TForm1::SG_GrpListMouseDown);
    PMB_GrpEdit->OnClick = click(&TForm1::PMB_GrpEditClick);
    PMB_GrpPlay->OnClick = click(&TForm1::PMB_GrpPlayClick);
    BT_GrpSetOK->OnClick = click(&TForm1::BT_GrpSetOKClick);
    BT_GrpSetCnl->OnClick = click(&TForm1::BT_GrpSetCnlClick);
    SG_GrpTab->OnMouseDown = mouseDown(&TForm1::SG_GrpTabMouseDown);
    SG_GrpTab->OnDblClick = click(&TForm1::SG_GrpTabDblClick);
    PMB_GrpRemove->OnClick = click(&TForm1::PMB_GrpRemoveClick);
    PMB_MoveUp->OnClick = click(&TForm1::PMB_MoveUpClick);
    PMB_MoveDn->OnClick = click(&TForm1::PMB_MoveDnClick);

    BT_PlayVoice->OnClick = click(&TForm1::BT_PlayVoiceClick);
    // Drives the preview queue: each notification that a file has played out starts the next one.
    // Without it a preview would end after the lead-in sound and the captions would stay at
    // "Stop".
    MP_Play->OnNotify = click(&TForm1::MP_PlayNotify);
}
