#include "gui/workbench/main_form.h"

#include <QCloseEvent>

#include "gui/vcl/application.h"
#include "gui/vcl/desktop.h"
#include "gui/workbench/installation.h"
#include "gui/workbench/startup_form.h"
#include "gui/workbench/tool_runner.h"
#include "soundproject/project/sound_entry.h"

TForm1* Form1 = nullptr;

namespace {

struct GridColumn {
    const char* title;
    int width;
};

constexpr GridColumn kFileListColumns[] = {{"File Name", 100}, {"Rate", 40}, {"Size", 55},
                                           {"Type", 70},       {"", 100},    {"File Path", 0},
                                           {"I0000", 0}};
constexpr GridColumn kGroupListColumns[] = {{"Group", 100},     {"Edge", 100}, {"Holdable", 100},
                                            {"ReTrigger", 100}, {"", 100},     {"ItemList", 0}};
// The last column has no title and is never written.
constexpr GridColumn kGroupItemColumns[] = {{"Voice File", 150},  {"Rate", 50}, {"Type", 100},
                                            {"Busy Enable", 100}, {"", 100},    {"Code", 0},
                                            {nullptr, 50}};

template <size_t N>
void WriteTitles(vcl::TStringGrid* grid, const GridColumn (&columns)[N]) {
    for (size_t c = 0; c < N; ++c) {
        const int col = static_cast<int>(c);
        if (columns[c].title) grid->SetCell(col, 0, columns[c].title);
        grid->SetColWidth(col, columns[c].width);
    }
}

}  // namespace

TForm1::TForm1() {
    SetClientSize(794, 568);
    SetColor(vcl::cl3DLight);
    PC_PageSelect = new vcl::TPageControl(this);
    PC_PageSelect->SetBounds(0, 0, 794, 568 - 19);
    Compile = PC_PageSelect->AddSheet("Compiler");
    Writer = PC_PageSelect->AddSheet("Writer");
    About = PC_PageSelect->AddSheet("About");
    SB_Status = new vcl::TStatusBar(this);
    SB_Status->SetBounds(0, 568 - 19, 794, 19);
    BuildCompilerPage();
    BuildWriterPage();
    BuildAboutPage();
    BindProjectEditor();
    BindStatusTips();
    PC_PageSelect->SetActivePage(Compile);
    SetFixedBorder();
    CenterOnScreen();
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    // Compile follows every tool run, whichever page or window started it.
    OnToolBusyChange = [this] { ShowCompileState(); };

    SetupIni = OpenSetupIni();
    LangIni = OpenLangIni(*SetupIni);
}

TForm1::~TForm1() {
    // Hiding runs the controls' leave and hide handlers, which use this form's members: they
    // must run while the form is still whole, not from the base class's destructor.
    hide();
    OnToolBusyChange = nullptr;
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate(vcl::TObject*) {
    if (!IsScriptSafePath(ProgramFolder())) {
        // Every tool's command line and the link script carry the folder's name in double
        // quotes; a quote or line break in it would change what they say.
        vcl::MessageBox(nullptr,
                        "The installation folder \"" + ProgramFolder() +
                            "\" cannot be used: its name holds a double quote or a control "
                            "character, which the tools' command lines cannot carry. Move or "
                            "rename the folder and start the program again.",
                        "Program Starts Failure!", vcl::MB_OK | vcl::MB_ICONERROR);
        vcl::Application->ShowMainForm = false;
        vcl::Application->Terminate();
        return;
    }
    DebugMode = SetupIni->ReadBool("System", "DbgMode", false);
    Version->SetText(SetupIni->ReadString("System", "SwVer", "Unknow Version"));
    LoadDeviceCatalogue();

    CB_Device->SetItemIndex(0);
    CB_Wrt_Device->SetItemIndex(0);
    CB_DeviceChange(CB_Device);

    SetCaption(WriterName->Caption() + " - " + Version->Text());
    WriteGridTitles();
    // Runs the sound list's row-selection handler for its first, empty row.
    SG_FileList->SetRow(SG_FileList->Row() + 1);
    SG_FileList->SetRow(SG_FileList->Row() - 1);

    vcl::Application->CreateForm(Form2);
    Form2->Show();
    vcl::Application->ShowMainForm = false;
    vcl::TheDesktop().PlaySystemSound("SYSTEMDEFAULT");
}

void TForm1::LoadDeviceCatalogue() {
    std::string support;
    size_t n = 0;
    for (int i = 0; i < kDeviceSections; ++i) {
        const std::string section = DeviceSectionName(i);
        const std::string symbol = SetupIni->ReadString(section, "Symbol", "");
        if (symbol.empty()) continue;
        DeviceInfo[n].Symbol = symbol;
        DeviceInfo[n].Section = section;
        DeviceInfo[n].Size = SetupIni->ReadInteger(section, "Size", 0);
        CB_Device->ItemsAdd(symbol);
        CB_Wrt_Device->ItemsAdd(symbol);
        support += symbol + "/ ";
        ++n;
    }
    if (!support.empty()) support.resize(support.size() - 2);
    CompileSupport->SetText(support);
    WriterSupport->SetText(support);
}

void TForm1::WriteGridTitles() {
    WriteTitles(SG_FileList, kFileListColumns);
    WriteTitles(SG_GrpList, kGroupListColumns);
    WriteTitles(SG_GrpTab, kGroupItemColumns);
}

std::string TForm1::SymbolOfSection(const std::string& section) const {
    return ::SymbolOfSection(DeviceInfo, section);
}
std::int32_t TForm1::SizeOfSection(const std::string& section) const {
    return ::SizeOfSection(DeviceInfo, section);
}
std::string TForm1::SectionOfSymbol(const std::string& symbol) const {
    return ::SectionOfSymbol(DeviceInfo, symbol);
}
int TForm1::IndexOfSymbol(const std::string& symbol) const {
    return ::IndexOfSymbol(DeviceInfo, symbol);
}
std::string TForm1::SectionOfDeviceName(const std::string& name) const {
    return ::SectionOfDeviceName(name);
}
std::string TForm1::DeviceNameOfSection(const std::string& section) const {
    return ::DeviceNameOfSection(section);
}

void TForm1::closeEvent(QCloseEvent* e) {
    // Hidden, the window is closed by the start-up window to end the program; that window's own
    // run then ends as it would before the program does.
    if (ToolBusy() && isVisible()) {
        e->ignore();
        return;
    }
    vcl::TForm::closeEvent(e);
}
