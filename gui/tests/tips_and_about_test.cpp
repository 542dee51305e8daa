/*
 * Checks the hints that the main form shows in its status bar as the pointer enters and leaves a
 * control, and the fields and links of the about page. One table pairs the controls with their
 * keys and built-in English texts, and two helpers send the enter and leave events by hand and
 * return what the status bar then holds. Each test writes setup.ini, and a language file where it
 * needs one, before StartWorkbench, and takes its controls from Form1 only afterwards.
 */
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>

#include "gui/tests/fixture.h"
#include "gui/workbench/main_form.h"

namespace {

// The tests compare the status bar with english; key only labels a failed check.
struct Tip {
    QWidget* control;
    const char* key;
    const char* english;
};

// Reads the controls from Form1 when called, so StartWorkbench must have run. Save and Load share
// Tip018, whose English text is empty, and Tip013 has no control here: 23 rows for 22 keys.
std::vector<Tip> AllTips() {
    TForm1* f = Form1;
    return {
        {f->CB_Device, "Tip001", "Select Device"},
        {f->CB_VoutSel, "Tip002", "Select Voice Output Type"},
        {f->CB_TgMode, "Tip003", "Select Trigger Mode"},
        {f->BT_AppNote, "Tip004", "Open Application Note of the current setting (PDF)"},
        {f->CB_Wrt_Device, "Tip005", "Select Device"},
        {f->CB_ComFmt, "Tip006", "Select Compression Method"},
        {f->SG_FileList, "Tip007", "Double click the File Name to add sound to Group. "},
        {f->GB_MuteTime, "Tip008", "Fill in Mute section (1 to 60000ms) and click OK."},
        {f->BT_ItemCtl, "Tip009", "Add Sound File or Mute section"},
        {f->BT_EditFL, "Tip010", "Change Sound Compression Method or Mute time duration"},
        {f->BT_PlayVoice, "Tip011", "Playback the selected sound"},
        {f->BT_Remove, "Tip012", "Remove Sound File or Mute"},
        {f->SG_GrpList, "Tip014",
         "Doble Click or Right Click to select Trigger Mode for Voice Group"},
        {f->BT_GrpSetOK, "Tip015", "Save Settings"},
        {f->BT_GrpSetCnl, "Tip016", "Cancle"},
        {f->SG_GrpTab, "Tip017",
         "Double click to Enable/Disable Busy output, right click to change order or remove "
         "sound"},
        {f->B_Save, "Tip018", ""},
        {f->B_Load, "Tip018", ""},
        {f->BT_Compile, "Tip019", "Transform the above setting into DAT file for programming"},
        {f->B_LoadFile, "Tip020", "Load DAT file"},
        {f->B_BlankCheck, "Tip021", "Blank check the device"},
        {f->B_Program, "Tip022", "Program the loaded DAT file into device"},
        {f->B_Verify, "Tip023", "Compare the device contents with the loaded DAT file"},
    };
}

// sendEvent runs the handlers before it returns, so the status bar can be read at once. The real
// pointer does not move; tests that depend on its position set QCursor themselves.
std::string Point(QWidget* control) {
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(control, &enter);
    return Form1->SB_Status->SimpleText();
}

std::string Leave(QWidget* control) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control, &leave);
    return Form1->SB_Status->SimpleText();
}

using TipsTest = WorkbenchTest;

TEST_F(TipsTest, EnglishWithoutALanguageFile) {
    // The test never writes Missing.lng, so every text has to come from the built-in English.
    WriteFile("setup.ini", "[System]\nSysChk=0\nLanguage=Missing.lng\n");
    StartWorkbench();
    EXPECT_EQ(Form1->SB_Status->SimpleText(), "");
    const auto tips = AllTips();
    ASSERT_EQ(tips.size(), 23u);
    for (const auto& tip : tips) {
        // Begins with the pointer away, so that the text read next belongs to this entry and not
        // to the control before it.
        Leave(tip.control);
        EXPECT_EQ(Point(tip.control), tip.english) << tip.key;
        EXPECT_EQ(Leave(tip.control), "") << tip.key;
    }
}

TEST_F(TipsTest, ClosingAPopupWithThePointerElsewhereClearsTheTip) {
    // The open list holds the mouse, so no leave event reaches the box when the user picks an
    // item that lies over other controls.
    WriteFile("setup.ini", "[System]\nSysChk=0\n");
    StartWorkbench();
    int lists = 0;
    for (const auto& tip : AllTips()) {
        // Only the combo boxes of the table have a list to open; the check after the loop expects
        // five, so a box that drops out of the table is noticed.
        auto* list = dynamic_cast<vcl::TComboBox*>(tip.control);
        if (!list) continue;
        ++lists;
        Point(list);
        // Here the pointer's real position matters: closing the list keeps the tip when the
        // pointer is over the box and clears it when it is elsewhere.
        QCursor::setPos(list->mapToGlobal(list->rect().center()));
        list->showPopup();
        list->hidePopup();
        EXPECT_EQ(Form1->SB_Status->SimpleText(), tip.english)
            << tip.key << " pointer still over it";
        list->showPopup();
        // Halfway along the box and 40 pixels below its lower edge, so outside it. No leave event
        // is sent by hand, so the clearing must come from the closing list.
        QCursor::setPos(list->mapToGlobal(QPoint(list->width() / 2, list->height() + 40)));
        list->hidePopup();
        EXPECT_EQ(Form1->SB_Status->SimpleText(), "") << tip.key;
    }
    EXPECT_EQ(lists, 5);

    // A popup menu holds the mouse the same way.
    for (auto [grid, menu] : {std::pair{Form1->SG_GrpList, Form1->PM_GrpList},
                              std::pair{Form1->SG_GrpTab, Form1->PM_GrpTab}}) {
        Point(grid);
        const QPoint inside = grid->viewport()->mapToGlobal(QPoint(5, 20));
        QCursor::setPos(inside);
        menu->Popup(inside.x(), inside.y());
        // 50 pixels past the form's right edge, so the pointer is over neither grid when the menu
        // closes.
        QCursor::setPos(Form1->mapToGlobal(QPoint(Form1->width() + 50, 10)));
        menu->hide();
        EXPECT_EQ(Form1->SB_Status->SimpleText(), "");
    }
}

TEST_F(TipsTest, LanguageFileTextsAreReadAtEachEntry) {
    WriteFile("setup.ini", "[System]\nSysChk=0\nLanguage=Deutsch.lng\n");
    // Lacks Tip005; gives Tip018 a text.
    WriteFile("Language/Deutsch.lng",
              "[Status]\r\nTip001=Baustein wählen\r\nTip018=Projekt\r\nTip013=never\r\n");
    StartWorkbench();
    EXPECT_EQ(Point(Form1->CB_Device), "Baustein wählen");
    // A key that the language file lacks falls back to its English text.
    EXPECT_EQ(Point(Form1->CB_Wrt_Device), "Select Device");
    EXPECT_EQ(Point(Form1->B_Save), "Projekt");
    EXPECT_EQ(Point(Form1->B_Load), "Projekt");
    // The file is replaced while the workbench runs. The next entry must show the new text, so
    // texts kept from the start would fail here; Tip018 is gone and falls back to its empty
    // English text.
    WriteFile("Language/Deutsch.lng", "[Status]\nTip001=Chip\n");
    EXPECT_EQ(Point(Form1->CB_Device), "Chip");
    EXPECT_EQ(Point(Form1->B_Save), "");
}

TEST_F(TipsTest, AboutPageFieldsAndLinks) {
    // SwVer fills the version field, and the Symbol of section Z1 appears in both support fields.
    WriteFile("setup.ini", "[System]\nSysChk=0\nSwVer=1.8.0\n[Z1]\nSymbol=Q10\n");
    StartWorkbench();
    EXPECT_EQ(Form1->WriterName->Caption(), "Qelo Sound Compiler");
    EXPECT_EQ(Form1->Version->Text(), "1.8.0");
    EXPECT_TRUE(Form1->Version->isReadOnly());
    EXPECT_EQ(Form1->CompileSupport->Text(), "Q10");
    EXPECT_EQ(Form1->WriterSupport->Text(), "Q10");
    // The click handlers are called directly, and desktop_ records what they ask to open. The web
    // address goes out as shown, the two mail addresses behind "mailto:".
    Form1->WebSiteClick(Form1->WebSite);
    Form1->Email_SalesClick(Form1->Email_Sales);
    Form1->Email_SupportClick(Form1->Email_Support);
    ASSERT_EQ(desktop_.opened.size(), 3u);
    EXPECT_EQ(desktop_.opened[0], Form1->WebSite->Text());
    EXPECT_EQ(desktop_.opened[1], "mailto:" + Form1->Email_Sales->Text());
    EXPECT_EQ(desktop_.opened[2], "mailto:" + Form1->Email_Support->Text());
    EXPECT_EQ(desktop_.openOwners, (std::vector<QWidget*>(3, Form1)));
}

}  // namespace
