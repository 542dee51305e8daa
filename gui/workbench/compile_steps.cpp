// The five steps of a compile: the voice script and table, pakvox, the link script, qelgen and
// the compile report, all writing below the installation's temp/ folder but the image and report.
#include <cstdio>

#include "gui/workbench/grid_columns.h"
#include "gui/workbench/installation.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"
#include "soundproject/catalogue/trigger_modes.h"
#include "soundproject/compile/dat_device_name.h"
#include "soundproject/compile/link_script.h"
#include "soundproject/compile/voice_script_writer.h"

using namespace group_list_columns;

CompileProject TForm1::ProjectForCompile(vcl::TObject* sender) {
    CompileProject p;
    for (int r = 1; r < SG_FileList->RowCount(); ++r) p.Sounds.push_back(SoundListRow(r));
    for (int r = 1; r < SG_GrpList->RowCount(); ++r)
        p.Groups.push_back({SG_GrpList->Cell(kEdge, r), SG_GrpList->Cell(kHold, r),
                            SG_GrpList->Cell(kRetrigger, r), SG_GrpList->Cell(kItemList, r)});
    p.ComFmtIndex = CB_ComFmt->ItemIndex();
    p.ComFmtText = CB_ComFmt->Text();
    p.VoutText = CB_VoutSel->Text();
    p.ModeText = CB_TgMode->Text();
    p.Section = CurrentSection();
    p.ModeCode = GetTriggerModeCode(sender);
    if (!p.Section.empty() && !p.ModeCode.empty())
        p.OffsetText = vcl::TIniFile(ModeIniPath(ProgramFolder(), p.Section, p.ModeCode))
                           .ReadString("Global", "Offset", "");
    p.RomSize = SizeOfSection(p.Section);
    return p;
}

int TForm1::WriteScriptAndTable(vcl::TObject* sender) {
    const std::string temp = TempFolder();
    return ::WriteScriptAndTable(ProjectForCompile(sender), temp + "Script.txt",
                                 temp + "Table.txt");
}

int TForm1::RunScriptCompiler() {
    const std::string folder = ProgramFolder();
    ToolCommand = QuotedShortPath(folder, "bin/pakvox") +
                  QuotedShortPath(folder, "temp/Script.txt") +
                  QuotedShortPath(folder, "temp/Script.pvx");
    return RunTool();
}

int TForm1::WriteLinkScript(vcl::TObject* sender) {
    return ::WriteLinkScript(ProjectForCompile(sender), ProgramFolder(), SD_SaveDat.FileName,
                             TempFolder() + "result.lns");
}

int TForm1::RunImageLinker() {
    const std::string folder = ProgramFolder();
    // The linker appends to its log; the log then tells of this run only.
    std::remove((TempFolder() + "QelGen.log").c_str());
    ToolCommand = QuotedShortPath(folder, "bin/qelgen") +
                  QuotedShortPath(folder, "temp/result.lns") +
                  QuotedShortPath(folder, "temp/QelGen.log") + "+w";
    return RunTool();
}

int TForm1::WriteCompileReport() {
    const std::string image = SD_SaveDat.FileName;
    // The ROM size of the image's own chip; a device without a model name has none, and then the
    // size that the link script gave the linker is the one the sum was made over.
    std::int32_t size = SizeOfSection(SectionOfDeviceName(ReadDatDeviceName(image)));
    if (size <= 0) size = SizeOfSection(CurrentSection());
    return ::WriteCompileReport(ReportFileName(image), TempFolder() + "Table.txt",
                                CB_Device->Text(), image,
                                [&] { return GetDatCheckSum(image, RomSizeText(size)); });
}
