/*
 * Starts the workbench on a setup.ini written by each test and compares the device list it builds
 * with the form's lists, texts and lookups. The file has to be written before StartWorkbench,
 * which reads it into DeviceInfo, the combo boxes and DebugMode. Unused entries of DeviceInfo keep
 * an empty symbol and section and a zero size, and the lookups search these too, so that an empty
 * text finds the first free entry. The fixed model name tables are tested without a form.
 */
#include "gui/tests/fixture.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"
#include "soundproject/catalogue/device_catalogue.h"

namespace {

using CatalogueTest = WorkbenchTest;

TEST_F(CatalogueTest, GapsArePackedInSectionOrder) {
    // Y0 has no Symbol and Y1 an empty one, so both are skipped, and X1 is no device section. Z5
    // stands before Y2 in the file but comes after it in the list: the order is that of the
    // sections.
    WriteFile("setup.ini",
              "[System]\nSysChk=0\nSwVer=V1.8\nDbgMode=1\n[Y0]\nSize=100\n[Y1]\nSymbol=\n"
              "[Z5]\nSymbol=B\nSize=0x2000\n[Y2]\nSymbol=A\nSize=4096\n[X1]\nSymbol=Never\n");
    StartWorkbench();
    EXPECT_EQ(Form1->DeviceInfo[0].Symbol, "A");
    EXPECT_EQ(Form1->DeviceInfo[0].Section, "Y2");
    EXPECT_EQ(Form1->DeviceInfo[0].Size, 4096);
    EXPECT_EQ(Form1->DeviceInfo[1].Symbol, "B");
    EXPECT_EQ(Form1->DeviceInfo[1].Section, "Z5");
    EXPECT_EQ(Form1->DeviceInfo[1].Size, 0x2000);
    for (size_t i = 2; i < 20; ++i) {
        EXPECT_EQ(Form1->DeviceInfo[i].Symbol, "");
        EXPECT_EQ(Form1->DeviceInfo[i].Section, "");
        EXPECT_EQ(Form1->DeviceInfo[i].Size, 0);
    }
    EXPECT_EQ(Items(Form1->CB_Device), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Items(Form1->CB_Wrt_Device), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Form1->CB_Device->Text(), "A");
    EXPECT_EQ(Form1->CB_Wrt_Device->Text(), "A");
    EXPECT_EQ(Form1->CompileSupport->Text(), "A/ B");
    EXPECT_EQ(Form1->WriterSupport->Text(), "A/ B");
    EXPECT_EQ(Form1->Version->Text(), "V1.8");
    EXPECT_EQ(Form1->Caption(), "Qelo Sound Compiler - V1.8");
    EXPECT_TRUE(DebugMode);

    // The lookups over this catalogue.
    EXPECT_EQ(Form1->IndexOfSymbol("B"), 1);
    EXPECT_EQ(Form1->SectionOfSymbol("B"), "Z5");
    EXPECT_EQ(Form1->SymbolOfSection("Y2"), "A");
    // Y1 is in the file but was skipped, so it is unknown here, whereas the empty section below
    // matches free entry 2 and gives its size, 0.
    EXPECT_EQ(Form1->SizeOfSection("Y1"), -1);
    EXPECT_EQ(Form1->IndexOfSymbol(""), 2);
    EXPECT_EQ(Form1->SizeOfSection(""), 0);
    EXPECT_EQ(Form1->IndexOfSymbol("a"), -1);
    EXPECT_EQ(Form1->SectionOfSymbol("C"), "");
}

TEST_F(CatalogueTest, AllTwentySectionsAndASingleDevice) {
    std::string ini = "[System]\nSysChk=0\n";
    // Each section's size is its own index, so an entry in the wrong place shows; D + section
    // keeps the symbols distinct.
    for (int i = 0; i < 20; ++i) {
        const std::string s = DeviceSectionName(i);
        ini += "[" + s + "]\nSymbol=D" + s + "\nSize=" + std::to_string(i) + "\n";
    }
    WriteFile("setup.ini", ini);
    StartWorkbench();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Form1->DeviceInfo[static_cast<size_t>(i)].Section, DeviceSectionName(i));
        EXPECT_EQ(Form1->DeviceInfo[static_cast<size_t>(i)].Size, i);
    }
    EXPECT_EQ(Form1->DeviceInfo[19].Section, "Z9");
    EXPECT_EQ(Form1->CB_Device->ItemsCount(), 20);
    // With every entry filled, the empty text matches nothing.
    EXPECT_EQ(Form1->IndexOfSymbol(""), -1);
    EXPECT_EQ(Form1->SizeOfSection(""), -1);

    // The first workbench has to go before a second one starts on the new file.
    app_.reset();
    WriteFile("setup.ini", "[System]\nSysChk=0\n[Z1]\nSymbol=Only\n");
    StartWorkbench();
    // A single device stands without the "/ " that separates several.
    EXPECT_EQ(Form1->CompileSupport->Text(), "Only");
    EXPECT_EQ(Form1->WriterSupport->Text(), "Only");
}

TEST_F(CatalogueTest, MissingSetupFileLeavesEverythingAtItsDefault) {
    // No setup.ini at all: the start-up checks run (and fail, with no list), the lists stay empty.
    StartWorkbench();
    EXPECT_EQ(Form1->CB_Device->ItemsCount(), 0);
    EXPECT_EQ(Form1->CB_Device->ItemIndex(), -1);
    EXPECT_EQ(Form1->CB_TgMode->ItemsCount(), 0);
    EXPECT_EQ(Form1->CB_VoutSel->ItemsCount(), 0);
    EXPECT_EQ(Form1->CompileSupport->Text(), "");
    EXPECT_EQ(Form1->Version->Text(), "Unknow Version");
    EXPECT_FALSE(DebugMode);
    EXPECT_EQ(Form1->Caption(), "Qelo Sound Compiler - Unknow Version");
    EXPECT_EQ(Form1->IndexOfSymbol(""), 0);
    // The group list stays as designed: one row, no title row made fixed.
    EXPECT_EQ(Form1->SG_GrpList->RowCount(), 1);
    EXPECT_EQ(Form1->SG_GrpList->Cell(0, 0), "Group");
    EXPECT_FALSE(Form1->isVisible());
}

TEST(ModelNames, FixedTables) {
    struct Case {
        const char* name;
        const char* section;
    } cases[] = {
        {"Qelo3K10", "Y1"}, {"Qelo3K21", "Y2"}, {"Qelo3K42", "Y3"}, {"Qelo3k10", ""},
        {"Qelo3K10x", ""},  {"Qelo10", "Z1"},   {"Qelo10A", "Z1"},  {"Qelo1", ""},
        {"Qelo21", "Z2"},   {"Qelo42", "Z3"},   {"Qelo85", "Z4"},   {"Qelo341", "Z6"},
        {"Qelo34", ""},     {"", ""},           {"qelo10", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SectionOfDeviceName(c.name), c.section) << c.name;
    // The round trip starts from the section, because two names, Qelo10 and Qelo10A, share Z1 and
    // only one can come back.
    for (const char* s : {"Y1", "Y2", "Y3", "Z1", "Z2", "Z3", "Z4", "Z6"})
        EXPECT_EQ(SectionOfDeviceName(DeviceNameOfSection(s)), s);
    EXPECT_EQ(DeviceNameOfSection("Y1"), "Qelo3K10");
    for (const char* s : {"Z5", "Y0", "Y4", "Z0", "Z9", "", "y1"})
        EXPECT_EQ(DeviceNameOfSection(s), "");
}

}  // namespace
