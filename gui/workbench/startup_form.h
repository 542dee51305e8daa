// The start-up window: checks the installation's system files and the writer's firmware before
// the main window shows.
#pragma once

#include <memory>

#include "gui/vcl/forms.h"
#include "gui/vcl/ini_files.h"
#include "gui/vcl/std_controls.h"

class TForm2 : public vcl::TForm {
  public:
    TForm2();
    ~TForm2() override;

    vcl::TImage* IM_Logo;
    vcl::TGroupBox* GP_InitialList;
    vcl::TCheckBox* CB_Ini_SysFileChk;
    vcl::TLabel* L_Ini_SysFileChk;
    vcl::TCheckBox* CB_Ini_SysFirmChk;
    vcl::TLabel* L_Ini_SysFirmChk;
    vcl::TButton* B_Ini_Cancel;

    std::unique_ptr<vcl::TIniFile> SetupIni;
    std::unique_ptr<vcl::TIniFile> LangIni;

    void FormActivate(vcl::TObject* sender);
    void B_Ini_CancelClick(vcl::TObject* sender);
    bool CheckSystemFiles();
    bool CheckFirmware();

  protected:
    // Closing the window by any means before the main window has shown ends the program, as
    // Cancel does: nothing else of the program would be left on the screen.
    void closeEvent(QCloseEvent* e) override;

  private:
    bool mainWindowShown_ = false;
    // Set by the first activation: the checks run at most once.
    bool StartupOnceFlag = false;
    void ShowResult(vcl::TLabel* label, const std::string& text, vcl::TColor color);
};

extern TForm2* Form2;
