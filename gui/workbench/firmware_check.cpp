// The writer firmware check of the start-up window, through the firmware updater.
#include "gui/vcl/application.h"
#include "gui/vcl/desktop.h"
#include "gui/workbench/installation.h"
#include "gui/workbench/startup_form.h"
#include "gui/workbench/tool_runner.h"

namespace {

constexpr int UpdateOk = 0;
constexpr int UpdateParamError = -1;
constexpr int UpdateConnectError = -4;
constexpr int UpdateOperationError = -5;
constexpr int UpdateVersionUnknown = -6;
constexpr int UpdateVersionOlder = -7;
constexpr int UpdateVersionNewer = -8;

bool IsVersionMismatch(int code) {
    return code == UpdateVersionUnknown || code == UpdateVersionOlder || code == UpdateVersionNewer;
}

// The red text of a failed run; the version results read as a failed update after "update".
std::string FailureText(int code) {
    if (IsVersionMismatch(code)) return "Firmware update Failed!";
    switch (code) {
        case UpdateOperationError:
            return "FCS error: 0002";
        case UpdateConnectError:
            return "USB writer connection Failure!";
        case UpdateParamError:
            return "FCS error: 0001";
        default:
            return "FCS error: 0004";
    }
}

// FwVer becomes part of the updater's command line; only a version number is taken, anything
// else (a quote or blank would add arguments) counts as no version.
std::string FirmwareVersion(const std::string& fwVer) {
    for (const char c : fwVer) {
        if (c < '0' || c > '9') return {};
    }
    return fwVer;
}

}  // namespace

bool TForm2::CheckFirmware() {
    const std::string fwVer = FirmwareVersion(SetupIni->ReadString("System", "FwVer", ""));
    if (fwVer.empty()) return false;
    const std::string updater = QuotedShortPath(ProgramFolder(), "bin/QelUpdate" + fwVer);
    int waits = 0;
    // The dots move every 200 ms while the updater runs: "..", "...", ".".
    auto pace = [this, &waits] {
        vcl::Application->Wait(200);
        ++waits;
        static const char* const kDots[] = {".", "..", "..."};
        L_Ini_SysFirmChk->SetCaption(kDots[waits % 3]);
    };
    auto runUpdater = [&](const char* function) {
        ToolCommand = updater + " " + function + " nonwait";
        L_Ini_SysFirmChk->SetFontColor(vcl::clBlack);
        return RunTool(pace);
    };

    int result = runUpdater("version");
    if (result == UpdateOk) {
        ShowResult(L_Ini_SysFirmChk, "Done", vcl::clBlue);
        return true;
    }
    if (!IsVersionMismatch(result)) {
        ShowResult(L_Ini_SysFirmChk, FailureText(result), vcl::clRed);
        return false;
    }
    ShowResult(L_Ini_SysFirmChk, "Incorrect writer firmware detected.", vcl::clRed);

    const std::string question = LangIni->ReadString(
        "Message", "Msg016", "Incorrect writer firmware detected.  Update firmware now?");
    if (vcl::MessageBox(nullptr, question, "Warning!", vcl::MB_YESNO | vcl::MB_ICONQUESTION) !=
        vcl::IDYES) {
        ShowResult(L_Ini_SysFirmChk, "Firmware update Failed!", vcl::clRed);
        return false;
    }
    vcl::MessageBox(
        nullptr,
        LangIni->ReadString("Message", "Msg017",
                            "DO NOT disconnect USB cable during firmware update!") +
            "\n" + LangIni->ReadString("Message", "Msg018", "Please click \"OK\" to start update."),
        "Warning!", vcl::MB_OK | vcl::MB_ICONINFORMATION);

    result = runUpdater("update");
    if (result == UpdateOk) {
        ShowResult(L_Ini_SysFirmChk, "Done", vcl::clBlue);
        return true;
    }
    ShowResult(L_Ini_SysFirmChk, FailureText(result), vcl::clRed);
    return false;
}
