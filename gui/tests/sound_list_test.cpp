// The sound list: adding wave files with their checks, sound numbers, removal with the groups'
// items, the list's buttons and its popup menu.
#include <QTest>

#include "gui/tests/project_fixture.h"
#include "gui/workbench/main_form.h"

namespace {

using SoundListTest = ProjectEditorTest;
using Cells = std::vector<std::string>;

TEST_F(SoundListTest, StartsEmptyWithTheButtonsOff) {
    EXPECT_EQ(Form1->SG_FileList->RowCount(), 23);
    EXPECT_EQ(Row(Form1->SG_FileList, 0),
              (Cells{"File Name", "Rate", "Size", "Type", "", "File Path", "I0000"}));
    EXPECT_EQ(Form1->SG_FileList->Row(), 1);
    EXPECT_FALSE(Form1->BT_Remove->Enabled());
    EXPECT_FALSE(Form1->BT_EditFL->Enabled());
    EXPECT_FALSE(Form1->BT_PlayVoice->Enabled());
}

TEST_F(SoundListTest, AddsFilesInDialogOrderAndRefusesBadOnesWithTheirBox) {
    qelo::support::WaveLayout wide;
    wide.bits = 16;
    qelo::support::WaveLayout cd;
    cd.rate = 44100;
    const std::string first = MakeWave("first.wav", 8000);
    const std::string bad = MakeWave("wide.wav", 100, wide);
    const std::string third = MakeWave("third.wav", 300, cd);
    WriteFile("waves/quote\"d.wav", ReadFile("waves/first.wav"));
    const std::string quoted = folder_ + "waves/quote\"d.wav";
    // The same file twice in one selection, and once more under another spelling of its name.
    WriteFile("waves/FIRST.wav", ReadFile("waves/first.wav"));
    AddFiles({first, bad, third, first, quoted, folder_ + "waves/FIRST.wav"});

    EXPECT_EQ(Row(Form1->SG_FileList, 1),
              (Cells{"first.wav", "8000", "8000", "8-bit PCM", "", first, "I0001"}));
    EXPECT_EQ(Row(Form1->SG_FileList, 2),
              (Cells{"third.wav", "44100", "300", "8-bit PCM", "", third, "I0002"}));
    EXPECT_EQ(Row(Form1->SG_FileList, 3)[6], "I0003");
    EXPECT_EQ(Row(Form1->SG_FileList, 3)[0], "FIRST.wav");
    EXPECT_EQ(Row(Form1->SG_FileList, 4), Cells(7, ""));
    EXPECT_EQ(Form1->SG_FileList->RowCount(), 3 + 23);
    EXPECT_EQ(Form1->SG_FileList->Row(), 3);
    EXPECT_TRUE(Form1->BT_Remove->Enabled());
    EXPECT_TRUE(Form1->BT_PlayVoice->Enabled());

    ASSERT_EQ(desktop_.boxes.size(), 3u);
    EXPECT_EQ(desktop_.boxes[0].caption, "Add File Error!");
    EXPECT_EQ(desktop_.boxes[0].text, "File\"wide.wav\"is not a 8-bit mono wave file!");
    EXPECT_EQ(desktop_.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
    EXPECT_EQ(desktop_.boxes[0].owner, Form1);
    EXPECT_EQ(desktop_.boxes[1].caption, "Error");
    EXPECT_EQ(desktop_.boxes[1].text, "Same wave file has been added:\n" + first);
    EXPECT_EQ(desktop_.boxes[1].flags, vcl::MB_OK | vcl::MB_ICONINFORMATION);
    EXPECT_EQ(desktop_.boxes[2].caption, "Add File Error!");
    EXPECT_NE(desktop_.boxes[2].text.find("quote\"d.wav"), std::string::npos);
    EXPECT_NE(desktop_.boxes[2].text.find("double quote"), std::string::npos);

    // The dialog offered wave files, several at once.
    ASSERT_EQ(desktop_.dialogs.size(), 1u);
    EXPECT_TRUE(desktop_.dialogs[0].multiSelect);
    EXPECT_EQ(desktop_.dialogs[0].filter, "wav file (*.wav)|*.wav");
}

TEST_F(SoundListTest, ACancelledDialogOrOnlyRefusedFilesAddNothing) {
    desktop_.choices.push_back({});
    Form1->PMB_FileAdd->Click();
    EXPECT_EQ(Form1->SG_FileList->RowCount(), 23);
    EXPECT_TRUE(desktop_.boxes.empty());

    // All refused: nothing added, row 1 current, its buttons off.
    AddFiles({folder_ + "waves/missing.wav"});
    EXPECT_EQ(Form1->SG_FileList->RowCount(), 23);
    EXPECT_EQ(Form1->SG_FileList->Row(), 1);
    EXPECT_FALSE(Form1->BT_Remove->Enabled());
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_EQ(desktop_.boxes[0].text, "File\"missing.wav\"is not a 8-bit mono wave file!");
}

TEST_F(SoundListTest, NumbersFollowTheLastSound) {
    for (const char* name : {"1.wav", "2.wav", "3.wav"}) AddFiles({MakeWave(name, 16)});
    Form1->SG_FileList->SetRow(3);
    Form1->BT_Remove->Click();
    AddFiles({MakeWave("4.wav", 16)});
    EXPECT_EQ(Form1->SG_FileList->Cell(6, 3), "I0003");  // the last number is free again

    Form1->SG_FileList->SetRow(2);
    Form1->BT_Remove->Click();
    // The current row now shows the next sound.
    EXPECT_EQ(Form1->SG_FileList->Row(), 2);
    EXPECT_EQ(Form1->SG_FileList->Cell(0, 2), "4.wav");
    AddFiles({MakeWave("5.wav", 16)});
    EXPECT_EQ(Form1->SG_FileList->Cell(6, 3), "I0004");  // a gap stays a gap
    EXPECT_EQ(Form1->SG_FileList->RowCount(), 3 + 23);
}

TEST_F(SoundListTest, AFullListRefusesWavesAndMutes) {
    AddFiles({MakeWave("a.wav", 16)});
    Form1->SG_FileList->SetCell(6, 1, "I9999");
    AddFiles({MakeWave("b.wav", 16), MakeWave("c.wav", 16)});
    Form1->PMB_AddMute->Click();
    EXPECT_EQ(Form1->SG_FileList->RowCount(), 24);
    EXPECT_FALSE(Form1->GB_MuteTime->Visible());
    ASSERT_EQ(desktop_.boxes.size(), 2u);  // one box per gesture
    for (const auto& box : desktop_.boxes) {
        EXPECT_EQ(box.caption, "Add File Error!");
        EXPECT_NE(box.text.find("full"), std::string::npos);
    }
}

TEST_F(SoundListTest, RemovingASoundRemovesItsItemsFromEveryGroup) {
    AddFiles({MakeWave("a.wav", 16), MakeWave("b.wav", 16)});
    AddToGroup(1, 1);
    AddToGroup(2, 1);
    AddToGroup(1, 1);
    AddToGroup(1, 2);
    AddToGroup(1, 3);
    AddToGroup(2, 3);
    Form1->SG_GrpList->SetRow(1);
    EXPECT_EQ(Form1->SG_GrpTab->Cell(0, 3), "a.wav");
    DoubleClick(Form1->SG_GrpTab, 3);  // busy output off: the item ends in 0
    EXPECT_EQ(Items(1), "I00011I00021I00010");

    Form1->SG_FileList->SetRow(1);
    Form1->PMB_Remove->Click();
    EXPECT_EQ(Items(1), "I00021");
    EXPECT_EQ(Items(2), "");
    EXPECT_EQ(Items(3), "I00021");
    // The shown group is drawn again.
    EXPECT_EQ(Form1->SG_GrpTab->Cell(0, 1), "b.wav");
    EXPECT_EQ(Form1->SG_GrpTab->Cell(0, 2), "");
    // The row now current shows b.wav; after one more Remove it is blank and the buttons are off.
    Form1->BT_Remove->Click();
    EXPECT_FALSE(Form1->BT_Remove->Enabled());
    EXPECT_FALSE(Form1->BT_EditFL->Enabled());
    EXPECT_FALSE(Form1->BT_PlayVoice->Enabled());
    EXPECT_EQ(Form1->SG_FileList->RowCount(), 23);
}

TEST_F(SoundListTest, DoubleClickAddsOnlyRealSounds) {
    AddFiles({MakeWave("a.wav", 16)});
    DoubleClick(Form1->SG_FileList, 2);  // a blank row
    Form1->PMB_AddMute->Click();         // a mute still being typed has no name yet
    Form1->SG_FileList->OnDblClick(Form1->SG_FileList);
    Form1->BT_MuteTimeCancel->Click();
    EXPECT_EQ(Items(1), "");
    AddToGroup(1, 4);
    EXPECT_EQ(Items(4), "I00011");
    // Without group rows (no mode chosen) there is nowhere to add to; the titles stay.
    Form1->SG_GrpList->SetRowCount(1);
    DoubleClick(Form1->SG_FileList, 1);
    EXPECT_EQ(Form1->SG_GrpList->Cell(5, 0), "ItemList");
    Form1->SG_GrpList->SetRowCount(5);
    EXPECT_EQ(Row(Form1->SG_GrpTab, 1),
              (Cells{"a.wav", "8000", "8-bit PCM", "Enable", "", "I00011", ""}));
}

TEST_F(SoundListTest, PopupMenuRules) {
    AddFiles({MakeWave("a.wav", 16)});
    AddMute("5");
    struct Case {
        int row;
        bool opens;
        bool remove, edit, play;
    };
    const Case cases[] = {
        {0, false, false, false, false},  // the title row
        {1, true, true, true, true},      // a wave
        {2, true, true, true, false},     // a mute: "--" is no rate
        {3, true, false, false, false},   // a blank row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(RightClick(Form1->SG_FileList, c.row, Form1->PM_FileList), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(Form1->SG_FileList->Row(), c.row);
        EXPECT_EQ(Form1->PMB_Remove->Enabled(), c.remove);
        EXPECT_EQ(Form1->PMB_FileEdit->Enabled(), c.edit);
        EXPECT_EQ(Form1->PMB_FilePlay->Enabled(), c.play);
        EXPECT_TRUE(Form1->PMB_FileAdd->Enabled());
        EXPECT_TRUE(Form1->PMB_MuteAdd->Enabled());
        // Selecting the row set the buttons: Play never on a mute or a blank row.
        EXPECT_EQ(Form1->BT_PlayVoice->Enabled(), c.play);
    }
    // "Add" opens its menu 42 pixels above the button.
    Form1->BT_ItemCtl->Click();
    const QPoint origin = Form1->BT_ItemCtl->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(Form1->PM_ItemSelect->PopupPoint(), QPoint(origin.x(), origin.y() - 42));
    Form1->PM_ItemSelect->hide();
}

// "Add" and "Remove" are split buttons without a menu behind the arrow: a click on the arrow, right
// of the line the button draws, does nothing; a click on the rest works as on any button.
TEST_F(SoundListTest, TheArrowOfAddAndRemoveDoesNothing) {
    AddFiles({MakeWave("a.wav", 16), MakeWave("b.wav", 16)});
    Form1->SG_FileList->SetRow(1);
    const auto click = [](vcl::TButton* button, int x) {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(x, button->Height() / 2));
    };
    for (int x : {Form1->BT_Remove->Width() - 4, Form1->BT_Remove->Width() - 12}) {
        click(Form1->BT_Remove, x);
        EXPECT_EQ(Form1->SG_FileList->Cell(0, 1), "a.wav") << x;
    }
    click(Form1->BT_Remove, Form1->BT_Remove->Width() / 2);
    EXPECT_EQ(Form1->SG_FileList->Cell(0, 1), "b.wav");

    for (int x : {Form1->BT_ItemCtl->Width() - 4, Form1->BT_ItemCtl->Width() - 12}) {
        click(Form1->BT_ItemCtl, x);
        EXPECT_FALSE(Form1->PM_ItemSelect->isVisible()) << x;
    }
    click(Form1->BT_ItemCtl, 8);
    EXPECT_TRUE(Form1->PM_ItemSelect->isVisible());
    Form1->PM_ItemSelect->hide();
}

// The boxes' texts come from the language file's "Message" section, each under its own key.
TEST_F(SoundListTest, BoxTextsFromTheLanguageFile) {
    app_.reset();
    WriteFile("setup.ini",
              "[System]\nSysChk=0\nLanguage=Test.ini\n"
              "[Y1]\nSymbol=Q3K10\nSize=65536\nCout=1\nPack=1\n");
    WriteFile("Language/Test.ini",
              "[Message]\nMsg001=m1\nMsg002=m2\nMsg003=m3\nMsg004=m4\nMsg006=m6\n");
    StartWorkbench();
    qelo::support::WaveLayout stereo;
    stereo.channels = 2;
    const std::string a = MakeWave("a.wav", 16);
    AddFiles({a, a, MakeWave("s.wav", 16, stereo)});
    AddMute("0");
    Form1->LE_SilTime->SetText("7");
    Form1->BT_MuteTimeSet->Click();
    desktop_.answers = {vcl::IDOK};
    AddMute("7");
    std::vector<std::string> texts;
    for (const auto& box : desktop_.boxes) texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"m3\n" + a, "m6\"s.wav\"m4", "m1", "m2"}));
}

}  // namespace
