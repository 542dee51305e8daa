// The status bar's tips and the About page's links.
#include "gui/vcl/desktop.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/maker_contact.h"

// Gives each control a pair of mouse handlers that show its tip in the status bar on entry and
// clear the bar on leaving.
void TForm1::BindStatusTips() {
    // The language file is opened after the design is built; the tips read it at each entry.
    auto tip = [this](auto* control, const char* key, const char* english) {
        // The key and the English text are captured as bare pointers, so callers must pass strings
        // that outlive the control, as the literals below do.
        control->OnMouseEnter = [this, key, english](vcl::TObject*) {
            SB_Status->SetSimpleText(LangIni->ReadString("Status", key, english));
        };
        control->OnMouseLeave = [this](vcl::TObject*) { SB_Status->SetSimpleText(""); };
    };
    // The control parameter is generic, so controls of different classes can be passed as long as
    // they offer both mouse events.
    tip(CB_Device, "Tip001", "Select Device");
    tip(CB_VoutSel, "Tip002", "Select Voice Output Type");
    tip(CB_TgMode, "Tip003", "Select Trigger Mode");
    tip(BT_AppNote, "Tip004", "Open Application Note of the current setting (PDF)");
    tip(CB_Wrt_Device, "Tip005", "Select Device");
    tip(CB_ComFmt, "Tip006", "Select Compression Method");
    tip(SG_FileList, "Tip007", "Double click the File Name to add sound to Group. ");
    tip(GB_MuteTime, "Tip008", "Fill in Mute section (1 to 60000ms) and click OK.");
    tip(BT_ItemCtl, "Tip009", "Add Sound File or Mute section");
    tip(BT_EditFL, "Tip010", "Change Sound Compression Method or Mute time duration");
    tip(BT_PlayVoice, "Tip011", "Playback the selected sound");
    tip(BT_Remove, "Tip012", "Remove Sound File or Mute");
    // Keys need not be consecutive. The language file is searched by key, so renumbering one here
    // would lose its translation.
    tip(SG_GrpList, "Tip014", "Doble Click or Right Click to select Trigger Mode for Voice Group");
    tip(BT_GrpSetOK, "Tip015", "Save Settings");
    tip(BT_GrpSetCnl, "Tip016", "Cancle");
    tip(SG_GrpTab, "Tip017",
        "Double click to Enable/Disable Busy output, right click to change order or remove sound");
    // Save and Load share one key and have no English text, so without an entry in the language
    // file the bar stays blank.
    tip(B_Save, "Tip018", "");
    tip(B_Load, "Tip018", "");
    tip(BT_Compile, "Tip019", "Transform the above setting into DAT file for programming");
    tip(B_LoadFile, "Tip020", "Load DAT file");
    tip(B_BlankCheck, "Tip021", "Blank check the device");
    tip(B_Program, "Tip022", "Program the loaded DAT file into device");
    tip(B_Verify, "Tip023", "Compare the device contents with the loaded DAT file");
}

void TForm1::WebSiteClick(vcl::TObject*) {
    vcl::TheDesktop().Open(this, maker::kWebSite);
}

void TForm1::Email_SalesClick(vcl::TObject*) {
    // The mailto: prefix makes the desktop open the address in the user's mail program.
    vcl::TheDesktop().Open(this, std::string("mailto:") + maker::kSalesMail);
}

void TForm1::Email_SupportClick(vcl::TObject*) {
    vcl::TheDesktop().Open(this, std::string("mailto:") + maker::kSupportMail);
}
