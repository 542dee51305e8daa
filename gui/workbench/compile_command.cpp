// The Compile button: the checks and questions before a compile, its five steps and the result.
#include <cstdio>
#include <filesystem>

#include "gui/vcl/desktop.h"
#include "gui/workbench/grid_columns.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"
#include "platform/regular_file.h"
#include "soundproject/compile/compile_report.h"

namespace {

// The compile command in progress for as long as it lives, however the handler ends.
class CompileInProgress {
  public:
    explicit CompileInProgress(TForm1& form) : form_(form) { form_.SetCompiling(true); }
    ~CompileInProgress() { form_.SetCompiling(false); }
    CompileInProgress(const CompileInProgress&) = delete;
    CompileInProgress& operator=(const CompileInProgress&) = delete;

  private:
    TForm1& form_;
};

// The PWM levels above 1 draw a large speaker current: "VOUT[PWM] - Level n" with n not 1.
bool NeedsVolumeWarning(const std::string& vout) {
    return vout.size() >= 19 && vout.compare(5, 3, "PWM") == 0 && vout[18] != '1';
}

}  // namespace

void TForm1::SetCompiling(bool compiling) {
    compiling_ = compiling;
    ShowCompileState();
    PC_PageSelect->SetEnabled(!compiling);
}

void TForm1::BT_CompileClick(vcl::TObject* sender) {
    // A compile started while another tool runs would take over its run; it changes nothing.
    if (ToolBusy()) return;
    const CompileInProgress compiling(*this);

    bool anyItems = false;
    for (int r = SG_GrpList->RowCount() - 1; r >= 1 && !anyItems; --r)
        anyItems = !SG_GrpList->Cell(group_list_columns::kItemList, r).empty();
    if (!anyItems) {
        vcl::MessageBox(this, Message("Msg005", "No file has been assigned to any voice group!"),
                        "Warning!", vcl::MB_OK | vcl::MB_ICONINFORMATION);
        return;
    }

    if (NeedsVolumeWarning(CB_VoutSel->Text())) {
        std::string text = Message("Msg027",
                                   "Using this volume level means large speaker current, please "
                                   "follow the precaustions below to avoid system hang-up: ") +
                           "\n";
        if (CurrentSection() == "Z6") {
            text += Message("Msg030",
                            "* The two 0.1uF power decoupling capacitors connected between VDD "
                            "to VSS and VDDA to VSSA must be directly to the chip pins.");
        } else {
            text += Message("Msg028",
                            "* The 0.1uF power decoupling capacitor must be connected directly "
                            "to the VDD and VSS pins.") +
                    "\n" +
                    Message("Msg029",
                            "* Use 16\xCE\xA9 speaker, or add a 10\xCE\xA9 resistor in series to a "
                            "8\xCE\xA9 speaker.");
        }
        vcl::MessageBox(this, text, "Warning!", vcl::MB_OK | vcl::MB_ICONINFORMATION);
    }

    if (!SD_SaveDat.Execute()) return;
    const std::string image = SD_SaveDat.FileName;
    if (!IsScriptSafePath(image)) {
        vcl::MessageBox(this,
                        "The path \"" + image +
                            "\" holds a double quote or a control character, which the link "
                            "script and the tools' command lines cannot carry. Choose another "
                            "name or folder.",
                        "Error!", vcl::MB_OK | vcl::MB_ICONERROR);
        return;
    }
    const auto failed = [this, &image](bool removeImage) {
        vcl::MessageBox(this, Message("Msg008", "Compile failed!"), "Error!",
                        vcl::MB_OK | vcl::MB_ICONERROR);
        // Only a file the linker made is removed, never a node someone put in its place.
        if (removeImage && qelo::platform::NotRegularReason(image).empty())
            std::remove(image.c_str());
        vcl::TheDesktop().PlaySystemSound("SYSTEMHAND");
    };
    // The image and its report replace what their paths name: a FIFO there would hold the linker
    // or the window, a folder or a device would take nothing; so the compile fails before it runs.
    for (const std::string& output : {image, ReportFileName(image)}) {
        const std::string why = qelo::platform::NotRegularReason(output);
        if (why.empty()) continue;
        std::fprintf(stderr, "Qelo_Sound: %s %s\n", output.c_str(), why.c_str());
        failed(false);
        return;
    }
    std::error_code ec;
    if (std::filesystem::exists(image, ec) &&
        vcl::MessageBox(this,
                        Message("Msg006", "File") + "\"" + image + "\"" +
                            Message("Msg007", "already exist. Do you want to replace it?"),
                        "Warning!", vcl::MB_YESNO | vcl::MB_ICONINFORMATION) != vcl::IDYES)
        return;

    // The chosen file is the user's until the linker starts to replace it.
    bool linkerStarted = false;
    int result = WriteScriptAndTable(sender);
    if (result == 0) result = RunScriptCompiler();
    if (result == 0) result = WriteLinkScript(sender);
    if (result == 0) {
        linkerStarted = true;
        result = RunImageLinker();
    }
    if (result == 0) result = WriteCompileReport();

    if (result != 0) {
        failed(linkerStarted);
        return;
    }
    vcl::TheDesktop().PlaySystemSound("SYSTEMDEFAULT");
}
