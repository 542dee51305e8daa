// The Writer page: Load File, Blank Check, Program and Verify through the writer tools.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "gui/vcl/application.h"
#include "gui/vcl/desktop.h"
#include "gui/vcl/timer.h"
#include "gui/workbench/installation.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"
#include "soundproject/catalogue/device_catalogue.h"
#include "soundproject/compile/dat_device_name.h"

namespace {

// The writer tools' exit codes that the page tells apart; every other value is "Unknown Failed!".
constexpr int WriterSuccess = 0;
constexpr int WriterUsbConnectError = -4;
constexpr int WriterFunctionError = -6;
constexpr int WriterIcDetectError = -7;

// A stale check-sum log that resists deletion is tried this many times before the load gives up
// on the query; no pause between tries, so the page never stalls.
constexpr int kLogDeleteTries = 3;

// The path as a person can read it in the status text: control characters shown as '?'.
std::string Printable(std::string path) {
    for (char& c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return path;
}

// Deletes the file, trying again while it is still there; true when it is gone.
bool DeleteWithRetries(const std::string& path) {
    for (int i = 0; i < kLogDeleteTries; ++i) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
    }
    return false;
}

}  // namespace

void TForm1::EnableWriterControls() {
    SetWriterControlsEnabled(true);
}

void TForm1::DisableWriterControls() {
    SetWriterControlsEnabled(false);
}

void TForm1::SetWriterControlsEnabled(bool on) {
    CB_Wrt_Device->SetEnabled(on);
    B_LoadFile->SetEnabled(on);
    B_BlankCheck->SetEnabled(on);
    B_Program->SetEnabled(on);
    B_Verify->SetEnabled(on);
}

void TForm1::B_LoadFileClick(vcl::TObject*) {
    // One tool run at a time, whichever page started it.
    if (ToolBusy()) return;
    DisableWriterControls();
    ProgBar->SetPosition(0);
    L_FileName->SetCaption("");
    LE_CheckSum->SetText("");
    P_Tip->SetCaption("");
    L_Status->SetCaption("Loading file...");

    // The checker appends to its log; an old log must not answer for the new image.
    const bool logCleared = DeleteWithRetries(TempFolder() + "temp.csm");

    if (!O_LoadDatFile.Execute()) {
        L_Status->SetCaption("Load File Cancelled!");
        EnableWriterControls();
        return;
    }
    const std::string path = O_LoadDatFile.FileName;
    // A double quote or a control character would make the tool read another command.
    if (!IsScriptSafePath(path)) {
        L_Status->SetCaption("Cannot load \"" + Printable(path) +
                             "\": its path holds a double quote or a control character, which "
                             "the writer tool's command line cannot carry. Rename the file or its "
                             "folder and load it again.");
        EnableWriterControls();
        return;
    }

    const std::string name = ReadDatDeviceName(path);
    const int previous = CB_Wrt_Device->ItemIndex();
    CB_Wrt_Device->SetItemIndex(
        CB_Wrt_Device->ItemsIndexOf(SymbolOfSection(SectionOfDeviceName(name))));
    if (name.empty() || CB_Wrt_Device->ItemIndex() < 0) {
        CB_Wrt_Device->SetItemIndex(previous);
        L_Status->SetCaption(Message("Msg021", "This file is not an Qelo DAT file!"));
        EnableWriterControls();
        return;
    }

    L_FileName->SetCaption(path);
    const std::string size = RomSizeText(SizeOfSection(SectionOfDeviceName(name)));
    const CheckSumAnswer answer =
        logCleared ? GetDatCheckSum(path, size)
                   : CheckSumAnswer{false, Message("Msg026", "DAT file load error!")};
    if (answer.ok) {
        LE_CheckSum->SetText(answer.text);
        L_Status->SetCaption("Load file finished!\n\n" +
                             Message("Msg023", "This loaded DAT file is for: ") +
                             CB_Wrt_Device->Text() + "\n\n" +
                             Message("Msg024", "DAT file Check Sum: ") + answer.text);
    } else {
        LE_CheckSum->SetText("");
        L_Status->SetCaption(answer.text);
    }
    EnableWriterControls();
}

void TForm1::B_BlankCheckClick(vcl::TObject*) {
    if (ToolBusy()) return;
    DisableWriterControls();
    P_Tip->SetCaption("");
    ProgBar->SetPosition(0);
    L_Status->SetCaption("Blank Checking...");
    ShowWriterResult(RunWriterTool("Blank ", false), "Blank Check");
}

void TForm1::B_ProgramClick(vcl::TObject*) {
    ProgramOrVerify("Program", "Programming...");
}

void TForm1::B_VerifyClick(vcl::TObject*) {
    ProgramOrVerify("Verify", "Verifying...");
}

void TForm1::ProgramOrVerify(const std::string& action, const std::string& runningText) {
    if (ToolBusy()) return;
    DisableWriterControls();
    P_Tip->SetCaption("");
    ProgBar->SetPosition(0);
    L_Status->SetCaption(runningText);

    if (L_FileName->Caption().empty()) {
        vcl::MessageBox(this, Message("Msg009", "DAT file not loaded!!!"), "Warning!",
                        vcl::MB_OK | vcl::MB_ICONINFORMATION);
        L_Status->SetCaption(
            Message("Msg010", "Please click the \"Load File\" button to load DAT file!"));
        EnableWriterControls();
        return;
    }

    const std::string selected = DeviceNameOfSection(SectionOfSymbol(CB_Wrt_Device->Text()));
    const std::string loaded = ReadDatDeviceName(L_FileName->Caption());
    if (selected != loaded) {
        vcl::MessageBox(this, Message("Msg011", "Unmatch Device!!!"), "Warning!",
                        vcl::MB_OK | vcl::MB_ICONINFORMATION);
        L_Status->SetCaption(
            Message("Msg012", "The loaded DAT file does not match with the selected Device.") +
            "\n\n" + Message("Msg013", "Loaded DAT file:") +
            SymbolOfSection(SectionOfDeviceName(loaded)) + "\n" +
            Message("Msg014", "Selected Device:") + CB_Wrt_Device->Text() + "\n\n" +
            Message("Msg015", "Please re-select Device."));
        EnableWriterControls();
        return;
    }
    ShowWriterResult(RunWriterTool(action + " ", true), action);
}

int TForm1::RunWriterTool(const std::string& functionWord, bool withImage) {
    const std::string section = SectionOfSymbol(CB_Wrt_Device->Text());
    const char* tool = IsSeries3K(section) ? "bin/qel3kwriter" : "bin/qelwriter";
    ToolCommand = QuotedShortPath(ProgramFolder(), tool) + functionWord +
                  (withImage ? QuotedShortPath(L_FileName->Caption(), "") : std::string()) +
                  DeviceNameOfSection(section);
    if (!StartTool()) return ToolStartFailed;

    // The bar moves one step per 250 ms for the first device of the list and 250 ms more for each
    // place further down; the wait itself ends as soon as the tool does. Without a device (an
    // empty catalogue) it keeps the first device's pace rather than spinning.
    const vcl::TTimer pace(250 * std::max(1, CB_Wrt_Device->ItemIndex() + 1),
                           [this] { ProgBar->StepBy(1); });
    const int result = WaitForTool();
    ProgBar->SetPosition(ProgBar->Max());
    return result;
}

void TForm1::ShowWriterResult(int exitCode, const std::string& action) {
    auto& desktop = vcl::TheDesktop();
    if (exitCode == WriterSuccess || exitCode == WriterFunctionError) {
        const bool passed = exitCode == WriterSuccess;
        L_Status->SetCaption(action + " Finish!");
        P_Tip->SetFontColor(passed ? vcl::clBlue : vcl::clRed);
        P_Tip->SetCaption(action + (passed ? " Passed!" : " Failed!"));
        desktop.PlaySystemSound(passed ? "SYSTEMDEFAULT" : "SYSTEMHAND");
    } else {
        if (exitCode == WriterUsbConnectError) {
            L_Status->SetCaption("USB writer not found!");
        } else if (exitCode == WriterIcDetectError) {
            L_Status->SetCaption("IC detection failed!");
        } else {
            L_Status->SetCaption("Unknown Failed!");
        }
        ProgBar->SetPosition(0);
        desktop.PlaySystemSound("SYSTEMHAND");
    }
    EnableWriterControls();
}
