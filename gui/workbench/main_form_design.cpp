// The design of the main window's three pages: positions, sizes, captions and fonts.
#include "gui/workbench/main_form.h"
#include "gui/workbench/maker_contact.h"

namespace {

// Builds the controls of the three pages and stores each pointer in the form's public fields, with
// fixed pixel positions counted from the parent control. Each build method uses its page as the
// parent, so Compile, Writer and About must exist before it runs. Small helpers make a control and
// set its shared properties, and the build methods then add what is special to one control.
// Handlers are bound here for the device and mode lists, the application note, Compile, the writer
// buttons and the About links; the sound list and group controls are only created. Creation order
// also matters where one control lies over another.
template <class T>
T* Make(QWidget* parent, int left, int top, int width, int height) {
    auto* control = new T(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// The button comes back without a handler, so the caller binds OnClick where one is wanted.
vcl::TButton* MakeButton(QWidget* parent, const char* caption, int left, int top, int width,
                         int height) {
    auto* b = Make<vcl::TButton>(parent, left, top, width, height);
    b->SetCaption(caption);
    return b;
}

// A drop-down list one line high, as tall as its font makes it.
vcl::TComboBox* MakeList(QWidget* parent, int left, int top, int width, int fontHeight) {
    // The font goes in before the size hint is read, because the height follows from it: a list at
    // -17 comes out taller than one at -11.
    auto* c = new vcl::TComboBox(parent);
    c->SetFont(fontHeight);
    c->SetBounds(left, top, width, c->sizeHint().height());
    return c;
}

// Takes the total row count with the title rows included, so 23 rows with one fixed leave 22 for
// data. The counts are set before the fixed rows, since a grid needs more rows than it fixes.
vcl::TStringGrid* MakeGrid(QWidget* parent, int left, int top, int width, int height, int cols,
                           int rows, int fixedRows, int colWidth, bool verticalScroll) {
    auto* g = Make<vcl::TStringGrid>(parent, left, top, width, height);
    g->SetColCount(cols);
    g->SetRowCount(rows);
    g->SetFixedRows(fixedRows);
    g->SetDefaultColWidth(colWidth);
    g->SetDefaultRowHeight(14);
    g->SetScrollBars(verticalScroll);
    return g;
}

// Item 0 is chosen at the start, and it has to be the default setting: "Level", "UnHoldable" and
// "Non-Retrigger" are also what CB_TgModeChange writes for a new group. At 139 wide with a gap of
// 4, the three boxes start at 5, 148 and 291 and end at 430, inside the 435 of their panel.
vcl::TRadioGroup* MakeRadioGroup(QWidget* parent, const char* caption, const char* item0,
                                 const char* item1, int left) {
    auto* r = Make<vcl::TRadioGroup>(parent, left, 5, 139, 60);
    r->SetCaption(caption);
    r->SetItems({item0, item1});
    r->SetItemIndex(0);
    return r;
}

// Fields are placed 50 apart and are 27 high, which leaves 23 pixels between two of them for the
// label. The text can be read but not edited.
vcl::TLabeledEdit* MakeField(QWidget* box, const char* label, int top, const char* text = "") {
    auto* e = new vcl::TLabeledEdit(box);
    e->SetFont(-16);
    e->SetBounds(5, top, 770, 27);
    e->SetLabelCaption(label);
    e->SetReadOnly(true);
    e->SetText(text);
    return e;
}

vcl::TLabel* MakeTitle(QWidget* box, const char* caption) {
    auto* l = Make<vcl::TLabel>(box, 5, 25, 770, 20);
    l->SetFont(-16, true);
    l->SetAlignment(vcl::TAlignment::taCenter);
    l->SetCaption(caption);
    return l;
}

}  // namespace

// The groups of controls are made from top to bottom: device row, sound list, voice groups, then
// the gauge and its buttons. Panels and buttons share the right edge at 785, for instance 330 +
// 455 for the groups and 705 + 80 for Compile.
void TForm1::BuildCompilerPage() {
    PL_Select = Make<vcl::TPanel>(Compile, 5, 5, 780, 80);
    CB_Device = MakeList(PL_Select, 5, 5, 150, -17);
    CB_Device->OnChange = [this](vcl::TObject* s) { CB_DeviceChange(s); };
    CB_TgMode = MakeList(PL_Select, 160, 5, 285, -17);
    // The result of CB_TgModeChange is dropped here; it matters only to CB_DeviceChange, which
    // calls the method directly and makes the estimate itself when it gets false.
    CB_TgMode->OnChange = [this](vcl::TObject* s) { CB_TgModeChange(s); };
    CB_VoutSel = MakeList(PL_Select, 450, 5, 200, -17);
    BT_AppNote = MakeButton(PL_Select, "Application Note", 655, 5, 120, 30);
    BT_AppNote->OnClick = [this](vcl::TObject* s) { BT_AppNoteClick(s); };
    // Eleven columns of 69 take 759 of the 770 pixels and two rows of 14 take 28 of the 34, so no
    // scroll bar is needed. CB_TgModeChange fills exactly these cells, columns 0 to 10 of rows 0
    // and 1.
    SG_IOSetting = MakeGrid(PL_Select, 5, 40, 770, 34, 11, 2, 1, 69, false);

    PL_FileList = Make<vcl::TPanel>(Compile, 5, 90, 320, 400);
    CB_ComFmt = MakeList(PL_FileList, 5, 4, 150, -11);
    // These captions are also data: the chosen text is written into a sound's type cell and handed
    // to EncodedSize, so a changed wording here must match what that function knows.
    CB_ComFmt->ItemsAdd("4-bit ADPCM");
    CB_ComFmt->ItemsAdd("5-bit u-Law");
    // A format has to be chosen from the start, because an empty type cell marks a blank row in
    // the sound list.
    CB_ComFmt->SetItemIndex(0);
    SG_FileList = MakeGrid(PL_FileList, 5, 30, 310, 335, 7, 23, 1, 64, true);
    BT_ItemCtl = MakeButton(PL_FileList, "Add", 5, 370, 75, 25);
    BT_EditFL = MakeButton(PL_FileList, "Edit", 83, 370, 75, 25);
    BT_PlayVoice = MakeButton(PL_FileList, "Play", 161, 370, 75, 25);
    BT_Remove = MakeButton(PL_FileList, "Remove", 239, 370, 75, 25);
    BT_ItemCtl->SetSplitButton(true);
    BT_Remove->SetSplitButton(true);
    // Made after the grid and with the same parent, so it is stacked above it. It stays hidden
    // until SetMuteEditorOpen shows it, and OpenMuteEditor replaces the top of 30 with one that
    // follows the edited row.
    GB_MuteTime = Make<vcl::TGroupBox>(PL_FileList, 10, 30, 300, 45);
    GB_MuteTime->SetCaption(" Mute Time (1-60000) mS ");
    LE_SilTime = Make<vcl::TLabeledEdit>(GB_MuteTime, 5, 20, 145, 21);
    LE_SilTime->SetLabelPosition(vcl::TLabelPosition::lpRight);
    LE_SilTime->SetLabelCaption("mS");
    LE_SilTime->SetAlignment(vcl::TAlignment::taRightJustify);
    // The selected text stays marked even while the focus is elsewhere, such as in a message box.
    LE_SilTime->SetHideSelection(false);
    BT_MuteTimeSet = MakeButton(GB_MuteTime, "OK", 170, 15, 60, 25);
    BT_MuteTimeCancel = MakeButton(GB_MuteTime, "Cancel", 235, 15, 60, 25);
    GB_MuteTime->SetVisible(false);
    // The editor lies over the grid: it hides what is behind it.
    GB_MuteTime->setAutoFillBackground(true);
    PM_ItemSelect = new vcl::TPopupMenu(this);
    PMB_Add = PM_ItemSelect->AddItem("Wave");
    PMB_AddMute = PM_ItemSelect->AddItem("Mute");
    PM_FileList = new vcl::TPopupMenu(this);
    PMB_FileAdd = PM_FileList->AddItem("Add File");
    PMB_MuteAdd = PM_FileList->AddItem("Add Mute");
    PMB_FileEdit = PM_FileList->AddItem("Edit");
    PMB_FilePlay = PM_FileList->AddItem("Play");
    PMB_Remove = PM_FileList->AddItem("Remove");
    O_AddFile.Filter = "wav file (*.wav)|*.wav";
    O_AddFile.AllowMultiSelect = true;
    MP_Play = new vcl::TMediaPlayer(this);

    PL_Group = Make<vcl::TPanel>(Compile, 330, 90, 455, 400);
    // Starts with a single row and therefore no fixed one. CB_TgModeChange makes it at least two
    // rows before it fixes the title row.
    SG_GrpList = MakeGrid(PL_Group, 5, 5, 445, 190, 6, 1, 0, 100, true);
    SG_GrpTab = MakeGrid(PL_Group, 5, 200, 445, 195, 7, 13, 1, 50, true);
    // Lies over the group list in the same way as the mute editor does over the sound list, hence
    // its creation after the grid and its own background.
    PL_GrpSet = Make<vcl::TPanel>(PL_Group, 10, 10, 435, 100);
    RG_Lvl = MakeRadioGroup(PL_GrpSet, " Edge ", "Level", "Edge", 5);
    RG_Hld = MakeRadioGroup(PL_GrpSet, " Holdable ", "UnHoldable", "Holdable", 148);
    RG_Rtg = MakeRadioGroup(PL_GrpSet, " Retrigger ", "Non-Retrigger", "Retrigger", 291);
    BT_GrpSetOK = MakeButton(PL_GrpSet, "OK", 225, 70, 100, 25);
    BT_GrpSetCnl = MakeButton(PL_GrpSet, "Cancel", 330, 70, 100, 25);
    PL_GrpSet->SetVisible(false);
    PL_GrpSet->setAutoFillBackground(true);
    PM_GrpList = new vcl::TPopupMenu(this);
    PMB_GrpEdit = PM_GrpList->AddItem("Edit");
    PMB_GrpPlay = PM_GrpList->AddItem("Play");
    PM_GrpTab = new vcl::TPopupMenu(this);
    PMB_GrpRemove = PM_GrpTab->AddItem("Remove");
    PMB_MoveUp = PM_GrpTab->AddItem("Move Up");
    PMB_MoveDn = PM_GrpTab->AddItem("Move Down");

    CG_MemUsg = Make<vcl::TCGauge>(Compile, 5, 495, 525, 25);
    CG_MemUsg->SetForeColor(vcl::clSkyBlue);
    CG_MemUsg->SetMinValue(0);
    // A range of 0 to 1 keeps the gauge valid until UpdateMemoryUsage puts in the ROM size of a
    // chosen device.
    CG_MemUsg->SetMaxValue(1);
    // Has the same bounds as the gauge and is made after it, so the text is drawn over the bar;
    // being transparent, it lets the bar show through.
    LB_MemUsg = Make<vcl::TLabel>(Compile, 5, 495, 525, 25);
    LB_MemUsg->SetTransparent(true);
    LB_MemUsg->SetAlignment(vcl::TAlignment::taCenter, true);
    LB_MemUsg->SetFontColor(vcl::clBlue);
    B_Load = MakeButton(Compile, "Load", 540, 495, 75, 25);
    B_Load->SetEnabled(false);
    B_Save = MakeButton(Compile, "Save", 620, 495, 75, 25);
    B_Save->SetEnabled(false);
    BT_Compile = MakeButton(Compile, "Compile", 705, 495, 80, 25);
    BT_Compile->OnClick = [this](vcl::TObject* s) { BT_CompileClick(s); };
    SD_SaveDat.DefaultExt = ".dat";
    SD_SaveDat.Filter = "DAT file(*.dat)|*.dat";
}

// The left column is stacked without gaps: the boxes start at 5, 105 and 240, the last ends at
// 485, and the progress bar follows at 490. A change to one height means moving all that is below
// it.
void TForm1::BuildWriterPage() {
    // The page's controls use the larger font, the group boxes' captions included; only the
    // tip keeps a small one.
    Writer->setFont(vcl::FormFont(-16));
    GB_FilePath = Make<vcl::TGroupBox>(Writer, 5, 5, 625, 100);
    GB_FilePath->SetCaption(" File ");
    L_FileName = Make<vcl::TLabel>(GB_FilePath, 5, 20, 615, 70);
    L_FileName->SetWordWrap(true);
    GB_CodeInfo = Make<vcl::TGroupBox>(Writer, 5, 105, 625, 135);
    GB_CodeInfo->SetCaption(" Information ");
    L_ActionDevice = Make<vcl::TLabel>(GB_CodeInfo, 5, 25, 615, 20);
    L_ActionDevice->SetCaption("Device");
    CB_Wrt_Device = MakeList(GB_CodeInfo, 5, 45, 615, -16);
    LE_CheckSum = new vcl::TLabeledEdit(GB_CodeInfo);
    // The height comes from the edit's own hint, so it fits the larger font the page hands down to
    // its children.
    LE_CheckSum->SetBounds(5, 100, 615, LE_CheckSum->sizeHint().height());
    LE_CheckSum->SetLabelCaption("CheckSum");
    LE_CheckSum->SetReadOnly(true);
    GB_Status = Make<vcl::TGroupBox>(Writer, 5, 240, 625, 245);
    GB_Status->SetCaption(" Status ");
    L_Status = Make<vcl::TLabel>(GB_Status, 5, 25, 615, 210);
    B_LoadFile = MakeButton(Writer, "Load File", 635, 20, 150, 80);
    B_BlankCheck = MakeButton(Writer, "Blank Check", 635, 120, 150, 80);
    B_Program = MakeButton(Writer, "Program", 635, 220, 150, 80);
    B_Verify = MakeButton(Writer, "Verify", 635, 320, 150, 80);
    ProgBar = Make<vcl::TProgressBar>(Writer, 5, 490, 625, 30);
    P_Tip = Make<vcl::TPanel>(Writer, 635, 490, 150, 32);
    P_Tip->SetBevelOuter(vcl::TBevelCut::bvLowered);
    P_Tip->SetCaptionFont(-11, true);
    O_LoadDatFile.Filter = "Qelo DAT file ( *.dat )|*.dat";
    // Without the top alignment a short status would float in the middle of a label 210 pixels
    // high.
    L_Status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L_Status->SetWordWrap(true);
    L_FileName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A path or a status text is shown as it stands, never read as markup.
    L_FileName->setTextFormat(Qt::PlainText);
    L_Status->setTextFormat(Qt::PlainText);
    B_LoadFile->OnClick = [this](vcl::TObject* s) { B_LoadFileClick(s); };
    B_BlankCheck->OnClick = [this](vcl::TObject* s) { B_BlankCheckClick(s); };
    B_Program->OnClick = [this](vcl::TObject* s) { B_ProgramClick(s); };
    B_Verify->OnClick = [this](vcl::TObject* s) { B_VerifyClick(s); };
}

// The first box describes the program and the second the maker, whose texts come from the
// constants in maker_contact.h. Version and the two support fields start empty. Only the web site
// and the two mail fields react to a click; telephone and fax are plain text.
void TForm1::BuildAboutPage() {
    WriterInfo = Make<vcl::TGroupBox>(About, 5, 5, 780, 205);
    WriterName = MakeTitle(WriterInfo, "Qelo Sound Compiler");
    Version = MakeField(WriterInfo, "Version", 70);
    CompileSupport = MakeField(WriterInfo, "Compiler Supported", 120);
    WriterSupport = MakeField(WriterInfo, "Writer Supported", 170);

    CapInfo = Make<vcl::TGroupBox>(About, 5, 215, 780, 305);
    CapName = MakeTitle(CapInfo, maker::kCompany);
    WebSite = MakeField(CapInfo, "Web Site", 70, maker::kWebSite);
    Email_Sales = MakeField(CapInfo, "E-Mail(Sales)", 120, maker::kSalesMail);
    Email_Support = MakeField(CapInfo, "E-Mail(Support)", 170, maker::kSupportMail);
    Tel = MakeField(CapInfo, "Tel", 220, maker::kTel);
    Fax = MakeField(CapInfo, "Fax", 270, maker::kFax);
    WebSite->OnClick = [this](vcl::TObject* s) { WebSiteClick(s); };
    Email_Sales->OnClick = [this](vcl::TObject* s) { Email_SalesClick(s); };
    Email_Support->OnClick = [this](vcl::TObject* s) { Email_SupportClick(s); };
}
