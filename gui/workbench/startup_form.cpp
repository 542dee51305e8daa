/*
 * Shows a borderless start-up window that checks the system files and then the firmware on its
 * first activation, unless the settings turn the checks off. The constructor builds the controls
 * and opens the settings and language files. A failed check leaves the window up with Cancel
 * enabled; otherwise the window hides and shows Form1, which must exist by then. The file check
 * handles window messages as it works, so the window can be closed in the middle of it, and the
 * steps that follow must test whether the application has terminated.
 */
#include "gui/workbench/startup_form.h"

#include <fcntl.h>
#include <QCloseEvent>
#include <QPainter>
#include <QPixmap>
#include <sstream>

#include "gui/vcl/application.h"
#include "gui/vcl/desktop.h"
#include "gui/workbench/installation.h"
#include "gui/workbench/main_form.h"
#include "platform/regular_file.h"
#include "soundproject/catalogue/system_files.h"

TForm2* Form2 = nullptr;

namespace {

// The product logo, drawn rather than shipped as artwork.
QPixmap ProductLogo() {
    QPixmap logo(185, 77);
    // The same colour as the form's background, so the corners outside the rounded box do not
    // show.
    logo.fill(vcl::ToQColor(0xFCF5EE));
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2A, 0x5C, 0xAA));
    p.drawRoundedRect(QRectF(2, 6, 181, 65), 10, 10);
    p.setPen(Qt::white);
    p.setFont(vcl::FormFont(-34, true));
    p.drawText(QRectF(0, 4, 185, 48), Qt::AlignCenter, "Qelo20W");
    p.setFont(vcl::FormFont(-12));
    p.drawText(QRectF(0, 46, 185, 20), Qt::AlignCenter, "Sound Compiler");
    return logo;
}

}  // namespace

TForm2::TForm2() {
    SetCaption("Qelo20W");
    SetClientSize(400, 185);
    SetColor(0xFCF5EE);
    IM_Logo = new vcl::TImage(this);
    IM_Logo->SetBounds(104, 10, 185, 77);
    IM_Logo->SetPicture(ProductLogo(), true);
    GP_InitialList = new vcl::TGroupBox(this);
    GP_InitialList->SetBounds(10, 93, 380, 55);
    CB_Ini_SysFileChk = new vcl::TCheckBox(GP_InitialList);
    CB_Ini_SysFileChk->SetBounds(10, 10, 130, 17);
    CB_Ini_SysFileChk->SetCaption("System File Checking...");
    CB_Ini_SysFileChk->SetEnabled(false);
    L_Ini_SysFileChk = new vcl::TLabel(GP_InitialList);
    L_Ini_SysFileChk->move(140, 12);
    L_Ini_SysFileChk->SetAutoSize(true);
    L_Ini_SysFileChk->SetCaption("");
    CB_Ini_SysFirmChk = new vcl::TCheckBox(GP_InitialList);
    CB_Ini_SysFirmChk->SetBounds(10, 30, 130, 17);
    CB_Ini_SysFirmChk->SetCaption("Firmware Checking...");
    CB_Ini_SysFirmChk->SetEnabled(false);
    L_Ini_SysFirmChk = new vcl::TLabel(GP_InitialList);
    L_Ini_SysFirmChk->move(140, 32);
    L_Ini_SysFirmChk->SetAutoSize(true);
    L_Ini_SysFirmChk->SetCaption("");
    GP_InitialList->SetEnabled(false);
    B_Ini_Cancel = new vcl::TButton(this);
    B_Ini_Cancel->SetBounds(100, 154, 200, 25);
    B_Ini_Cancel->SetCaption("Cancel");
    // Stays disabled until a check has failed.
    B_Ini_Cancel->SetEnabled(false);
    B_Ini_Cancel->OnClick = [this](vcl::TObject* s) { B_Ini_CancelClick(s); };
    SetNoBorder();
    CenterOnScreen();
    OnActivate = [this](vcl::TObject* s) { FormActivate(s); };

    // The settings must be opened first, because OpenLangIni reads them to open the language file.
    SetupIni = OpenSetupIni();
    LangIni = OpenLangIni(*SetupIni);
}

TForm2::~TForm2() {
    // Clears the global pointer only if it still refers to this window, so another instance is not
    // lost.
    if (Form2 == this) Form2 = nullptr;
}

void TForm2::ShowResult(vcl::TLabel* label, const std::string& text, vcl::TColor color) {
    label->SetFontColor(color);
    label->SetCaption(text);
}

void TForm2::FormActivate(vcl::TObject*) {
    if (!StartupOnceFlag) {
        // Set before the checks run: they handle messages, and an activation that arrives
        // meanwhile must not start them a second time.
        StartupOnceFlag = true;
        // A missing setting counts as true, so the checks run by default.
        if (SetupIni->ReadBool("System", "SysChk", true)) {
            // Centres the logo and stacks the group box and the button below it with gaps of 10.
            // With the constructor's sizes the box goes to 10 + 77 + 10 = 97, the button to 97 +
            // 55 + 10 = 162, and the height becomes 162 + 25 + 10 = 197.
            IM_Logo->SetLeft((Width() - IM_Logo->Width()) / 2);
            GP_InitialList->SetTop(IM_Logo->Top() + IM_Logo->Height() + 10);
            B_Ini_Cancel->SetTop(GP_InitialList->Top() + GP_InitialList->Height() + 10);
            SetHeight(B_Ini_Cancel->Top() + B_Ini_Cancel->Height() + 10);

            bool passed = false;
            CB_Ini_SysFileChk->SetEnabled(true);
            CB_Ini_SysFileChk->SetChecked(true);
            // The firmware is checked only after the files have passed. The check box of a failed
            // step is not disabled again, which marks where the start-up ended.
            if (!CheckSystemFiles()) {
                ShowResult(L_Ini_SysFileChk, "System Files Missed!", vcl::clRed);
            } else {
                CB_Ini_SysFileChk->SetEnabled(false);
                CB_Ini_SysFirmChk->SetEnabled(true);
                CB_Ini_SysFirmChk->SetChecked(true);
                passed = CheckFirmware();
                if (passed) CB_Ini_SysFirmChk->SetEnabled(false);
            }
            if (!passed) {
                B_Ini_Cancel->SetEnabled(true);
                vcl::TheDesktop().PlaySystemSound("SYSTEMHAND");
                BringToFront();
                return;
            }
        }
    }
    // Closed while the checks ran: the program is ending.
    if (vcl::Application->Terminated()) return;
    Hide();
    // Must be set before this window can close again; otherwise closeEvent would close the main
    // window too.
    mainWindowShown_ = true;
    Form1->Show();
}

void TForm2::closeEvent(QCloseEvent* e) {
    vcl::TForm::closeEvent(e);
    // The pointers are tested because the window may close before the main form exists or after
    // the application is gone.
    if (!mainWindowShown_ && Form1 && vcl::Application && !vcl::Application->Terminated())
        Form1->Close();
}

void TForm2::B_Ini_CancelClick(vcl::TObject*) {
    // Closing this window before the main window has shown ends the program (closeEvent).
    Close();
}

// Compares the byte sum of each listed file with the code in the list and stops at the first file
// that is missing or differs. The result is true only when the list has been read to its end.
bool TForm2::CheckSystemFiles() {
    // A folder would read as an empty list, a FIFO would block: only a regular file is the list.
    std::string listText;
    if (!qelo::platform::RegularFile::Open(ProgramFolder() + "bin/SysChk.lst", O_RDONLY)
             .ReadAll(listText))
        return false;
    std::istringstream list(listText);
    // Read at each failure, so an edit of the settings during the check counts.
    auto report = [this] { return SetupIni->ReadBool("System", "PrtSysFail", false); };
    std::string line;
    // The window stays live while a large file is summed; closing it stops the sum.
    auto keepLive = [] {
        vcl::Application->ProcessMessages();
        return !vcl::Application->Terminated();
    };
    while (true) {
        if (!std::getline(list, line)) {
            // A read error is no end of the list.
            if (list.bad()) return false;
            ShowResult(L_Ini_SysFileChk, "Done", vcl::clBlue);
            return true;
        }
        vcl::Application->ProcessMessages();
        // In a list with CRLF line ends, getline leaves the carriage return on the line, where it
        // could end up in the parsed entry.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto entry = ParseSysChkLine(line);
        // A line that does not parse as an entry is skipped and does not fail the check.
        if (!entry) continue;
        const std::string path = ProgramFolder() + "bin/" + entry->Name;
        const auto sum = FileByteSum(path, keepLive);
        // Tested before the sum: closing the window stops the sum early, and that must not be
        // reported as a missing file.
        if (vcl::Application->Terminated()) return false;
        if (!sum) {
            if (report())
                vcl::MessageBox(this, "System files missed: " + path, "Error!",
                                vcl::MB_OK | vcl::MB_ICONERROR);
            return false;
        }
        const std::string text = ByteSumText(*sum);
        // The codes are compared as text, so the list must write them exactly as ByteSumText does,
        // down to case and leading zeros.
        if (text != entry->Code) {
            if (report())
                vcl::MessageBox(nullptr,
                                path + "\nRead Code: " + entry->Code + "\nGet Code:   " + text,
                                "Error!", vcl::MB_OK | vcl::MB_ICONERROR);
            return false;
        }
    }
}
