// The main window: the Compiler, Writer and About pages with the status bar, the settings and
// language files and the device catalogue.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "gui/vcl/comctrls.h"
#include "gui/vcl/dialogs.h"
#include "gui/vcl/forms.h"
#include "gui/vcl/gauge.h"
#include "gui/vcl/grids.h"
#include "gui/vcl/ini_files.h"
#include "gui/vcl/media_player.h"
#include "gui/vcl/menus.h"
#include "gui/vcl/std_controls.h"
#include "soundproject/catalogue/device_catalogue.h"
#include "soundproject/compile/compile_project.h"
#include "soundproject/compile/compile_report.h"
#include "soundproject/project/sound_entry.h"

class TForm1 : public vcl::TForm {
  public:
    TForm1();
    ~TForm1() override;

    // Pages and status bar.
    vcl::TPageControl* PC_PageSelect;
    vcl::TTabSheet* Compile;
    vcl::TTabSheet* Writer;
    vcl::TTabSheet* About;
    vcl::TStatusBar* SB_Status;

    // Compiler page: device, output stage, trigger mode and I/O table.
    vcl::TPanel* PL_Select;
    vcl::TComboBox* CB_Device;
    vcl::TComboBox* CB_TgMode;
    vcl::TComboBox* CB_VoutSel;
    vcl::TButton* BT_AppNote;
    vcl::TStringGrid* SG_IOSetting;

    // Compiler page: sound list and mute editor.
    vcl::TPanel* PL_FileList;
    vcl::TComboBox* CB_ComFmt;
    vcl::TStringGrid* SG_FileList;
    vcl::TButton* BT_ItemCtl;
    vcl::TButton* BT_EditFL;
    vcl::TButton* BT_PlayVoice;
    vcl::TButton* BT_Remove;
    vcl::TGroupBox* GB_MuteTime;
    vcl::TLabeledEdit* LE_SilTime;
    vcl::TButton* BT_MuteTimeSet;
    vcl::TButton* BT_MuteTimeCancel;
    vcl::TPopupMenu* PM_ItemSelect;
    vcl::TMenuItem* PMB_Add;
    vcl::TMenuItem* PMB_AddMute;
    vcl::TPopupMenu* PM_FileList;
    vcl::TMenuItem* PMB_FileAdd;
    vcl::TMenuItem* PMB_MuteAdd;
    vcl::TMenuItem* PMB_FileEdit;
    vcl::TMenuItem* PMB_FilePlay;
    vcl::TMenuItem* PMB_Remove;
    vcl::TOpenDialog O_AddFile;
    vcl::TMediaPlayer* MP_Play;

    // Compiler page: voice groups.
    vcl::TPanel* PL_Group;
    vcl::TStringGrid* SG_GrpList;
    vcl::TStringGrid* SG_GrpTab;
    vcl::TPanel* PL_GrpSet;
    vcl::TRadioGroup* RG_Lvl;
    vcl::TRadioGroup* RG_Hld;
    vcl::TRadioGroup* RG_Rtg;
    vcl::TButton* BT_GrpSetOK;
    vcl::TButton* BT_GrpSetCnl;
    vcl::TPopupMenu* PM_GrpList;
    vcl::TMenuItem* PMB_GrpEdit;
    vcl::TMenuItem* PMB_GrpPlay;
    vcl::TPopupMenu* PM_GrpTab;
    vcl::TMenuItem* PMB_GrpRemove;
    vcl::TMenuItem* PMB_MoveUp;
    vcl::TMenuItem* PMB_MoveDn;

    // Compiler page: memory estimate and compile.
    vcl::TCGauge* CG_MemUsg;
    vcl::TLabel* LB_MemUsg;
    vcl::TButton* BT_Compile;
    vcl::TButton* B_Load;
    vcl::TButton* B_Save;
    vcl::TSaveDialog SD_SaveDat;

    // Writer page.
    vcl::TGroupBox* GB_FilePath;
    vcl::TLabel* L_FileName;
    vcl::TGroupBox* GB_CodeInfo;
    vcl::TLabel* L_ActionDevice;
    vcl::TComboBox* CB_Wrt_Device;
    vcl::TLabeledEdit* LE_CheckSum;
    vcl::TGroupBox* GB_Status;
    vcl::TLabel* L_Status;
    vcl::TButton* B_LoadFile;
    vcl::TButton* B_BlankCheck;
    vcl::TButton* B_Program;
    vcl::TButton* B_Verify;
    vcl::TProgressBar* ProgBar;
    vcl::TPanel* P_Tip;
    vcl::TOpenDialog O_LoadDatFile;

    // About page.
    vcl::TGroupBox* WriterInfo;
    vcl::TLabel* WriterName;
    vcl::TLabeledEdit* Version;
    vcl::TLabeledEdit* CompileSupport;
    vcl::TLabeledEdit* WriterSupport;
    vcl::TGroupBox* CapInfo;
    vcl::TLabel* CapName;
    vcl::TLabeledEdit* WebSite;
    vcl::TLabeledEdit* Email_Sales;
    vcl::TLabeledEdit* Email_Support;
    vcl::TLabeledEdit* Tel;
    vcl::TLabeledEdit* Fax;

    // The catalogue, filled once when the window is created.
    TDeviceInfo DeviceInfo;
    std::unique_ptr<vcl::TIniFile> SetupIni;
    std::unique_ptr<vcl::TIniFile> LangIni;

    void FormCreate(vcl::TObject* sender);

    // Output stage and trigger mode.
    void CB_DeviceChange(vcl::TObject* sender);
    // Returns whether it got as far as the memory estimate (a device and a mode are chosen).
    bool CB_TgModeChange(vcl::TObject* sender);
    std::string GetTriggerModeCode(vcl::TObject* sender);
    void BT_AppNoteClick(vcl::TObject* sender);

    // Catalogue lookups.
    std::string SymbolOfSection(const std::string& section) const;
    std::int32_t SizeOfSection(const std::string& section) const;
    std::string SectionOfSymbol(const std::string& symbol) const;
    int IndexOfSymbol(const std::string& symbol) const;
    std::string SectionOfDeviceName(const std::string& name) const;
    std::string DeviceNameOfSection(const std::string& section) const;

    // About page links.
    void WebSiteClick(vcl::TObject* sender);
    void Email_SalesClick(vcl::TObject* sender);
    void Email_SupportClick(vcl::TObject* sender);

    // Finished images: the chip model name in the header text ("" when none), and the check sum
    // that the checker confirms over the ROM size sizeText (upper-case hexadecimal, at least six
    // digits): ok with its four characters, otherwise the message to show.
    std::string ReadDatDeviceName(const std::string& path) const;
    CheckSumAnswer GetDatCheckSum(const std::string& path, const std::string& sizeText);

    // Writer page.
    void B_LoadFileClick(vcl::TObject* sender);
    void B_BlankCheckClick(vcl::TObject* sender);
    void B_ProgramClick(vcl::TObject* sender);
    void B_VerifyClick(vcl::TObject* sender);
    void EnableWriterControls();
    void DisableWriterControls();
    // Shows a writer tool's result: status text, tip, bar and sound.
    void ShowWriterResult(int exitCode, const std::string& action);

    // Memory estimate: the gauge, its label and whether Compile is enabled.
    void UpdateMemoryUsage(vcl::TObject* sender);

    // Sound list and wave files.
    int CheckWavHeader(const std::string& path) const;
    std::uint32_t ReadWavSampleRate(const std::string& path) const;
    std::uint32_t ReadWavDataSize(const std::string& path) const;
    // The cells of a row of the sound list.
    SoundEntry SoundListRow(int row) const;
    // The first row whose SoundId is soundId; entry is written only when one is found.
    bool FindSound(const std::string& soundId, SoundEntry& entry) const;
    // Removes the sound of the list's current row and its items from every group.
    void RemoveSound();
    void PMB_AddClick(vcl::TObject* sender);
    void PMB_FileAddClick(vcl::TObject* sender);
    void BT_ItemCtlClick(vcl::TObject* sender);
    void SG_FileListSelectCell(vcl::TObject* sender, int col, int row, bool& canSelect);
    void SG_FileListMouseDown(vcl::TObject* sender, vcl::TMouseButton button, int x, int y);
    void SG_FileListDblClick(vcl::TObject* sender);
    void BT_RemoveClick(vcl::TObject* sender);
    void PMB_RemoveClick(vcl::TObject* sender);
    void PMB_MuteAddClick(vcl::TObject* sender);
    void PMB_FileEditClick(vcl::TObject* sender);
    void PMB_FilePlayClick(vcl::TObject* sender);

    // Mute intervals and the sounds' formats.
    void PMB_AddMuteClick(vcl::TObject* sender);
    void BT_EditFLClick(vcl::TObject* sender);
    void CommitMuteTime();
    void BT_MuteTimeSetClick(vcl::TObject* sender);
    void LE_SilTimeKeyUp(vcl::TObject* sender, int& key);
    void BT_MuteTimeCancelClick(vcl::TObject* sender);
    void CB_ComFmtChange(vcl::TObject* sender);

    // Voice groups.
    void ShowGroupItems(int groupRow);
    void SG_GrpListSelectCell(vcl::TObject* sender, int col, int row, bool& canSelect);
    void SG_GrpListDblClick(vcl::TObject* sender);
    void PMB_GrpEditClick(vcl::TObject* sender);
    void BT_GrpSetOKClick(vcl::TObject* sender);
    void BT_GrpSetCnlClick(vcl::TObject* sender);
    void SG_GrpListMouseDown(vcl::TObject* sender, vcl::TMouseButton button, int x, int y);
    void SG_GrpTabMouseDown(vcl::TObject* sender, vcl::TMouseButton button, int x, int y);
    void PMB_GrpRemoveClick(vcl::TObject* sender);
    void PMB_MoveUpClick(vcl::TObject* sender);
    void PMB_MoveDnClick(vcl::TObject* sender);
    void SG_GrpTabDblClick(vcl::TObject* sender);
    void PMB_GrpPlayClick(vcl::TObject* sender);

    // Preview playback: the wave files still to play after the current one.
    std::deque<std::string> PlayQueue;
    void BT_PlayVoiceClick(vcl::TObject* sender);
    void MP_PlayNotify(vcl::TObject* sender);

    // Compile: the command and its five steps, each 0 for success.
    void BT_CompileClick(vcl::TObject* sender);
    // Compile is enabled while the last estimate fits (or before the first one) and greyed while
    // the compile command or any tool run is in progress; the end of a run brings the estimate's
    // verdict back.
    void ShowCompileState();
    // Holds Compile greyed and the pages where they are while the compile command runs.
    void SetCompiling(bool compiling);
    int WriteScriptAndTable(vcl::TObject* sender);
    int RunScriptCompiler();
    int WriteLinkScript(vcl::TObject* sender);
    int RunImageLinker();
    int WriteCompileReport();
    // The project as the compile steps read it, taken from the grids and selections now.
    CompileProject ProjectForCompile(vcl::TObject* sender);

  protected:
    // While a tool runs the window stays: closing it would leave the tool and the single-instance
    // lock behind a program that is gone.
    void closeEvent(QCloseEvent* e) override;

  private:
    void SetWriterControlsEnabled(bool on);
    void ProgramOrVerify(const std::string& action, const std::string& runningText);
    // Runs the writer tool of the selected device's series with the bar moving; its result.
    int RunWriterTool(const std::string& functionWord, bool withImage);
    void BuildCompilerPage();
    void BuildWriterPage();
    void BuildAboutPage();
    void BindStatusTips();
    void LoadDeviceCatalogue();
    void WriteGridTitles();
    // The catalogue section of the device chosen in CB_Device; empty when none is.
    std::string CurrentSection() const;

    // The project editor: its events, and what its handlers share.
    void BindProjectEditor();
    // A text of the language file's "Message" section, with its built-in default.
    std::string Message(const char* key, const char* defaultText) const;
    int FirstBlankRow() const;
    // Writes the first blank row as the next sound and appends a blank row; false, with a box,
    // when the list is full.
    bool AddSoundRow(const SoundEntry& cells);
    bool AddWaveFile(const std::string& path, int& firstBlank);
    void ApplySoundSelection(int row);
    void SetSoundType(int row, const std::string& type);
    void OpenMuteEditor(int row);
    void CloseMuteEditor();
    void SetMuteEditorOpen(bool open);
    void RebuildItemList();
    void SwapItemRows(int a, int b);
    void PlayPreviewFile(const std::string& path);
    void StartPreview();
    void StopPreview();
    void SetPlayCaptions(const std::string& caption);
    // The cells of an existing mute while the editor is open on it (Cancel puts them back).
    std::optional<SoundEntry> muteBeforeEdit_;
    // Enter acts in the mute editor only when its press happened there too.
    bool silTimeEnterPressed_ = false;
    // The last memory estimate's verdict, kept for the end of a tool run.
    bool estimateFits_ = true;
    bool compiling_ = false;
};

extern TForm1* Form1;
