// Compiles on the installation that the build lays out, with the real pakvox, qelgen and qelchk:
// a project of real waves (PCM, ADPCM, u-Law, a mute, empty groups) on devices of both series,
// each image then checked by qelchk over its chip's ROM size and its sum held against the report.
#include <QCoreApplication>
#include <cmath>
#include <filesystem>

#include "gui/tests/project_fixture.h"
#include "gui/testsupport/installation_folder.h"
#include "gui/workbench/main_form.h"
#include "imagetools/builder/wave_file.h"
#include "platform/testsupport/run_program.h"

namespace {

namespace fs = std::filesystem;

std::string DistFolder() {
    const std::string bin = qelo::support::DistTool("");
    return bin.substr(0, bin.size() - std::string("bin/").size());
}

// A vowel-like tone with a slow envelope, 8-bit unsigned.
std::vector<uint8_t> Tone(size_t n, double hz, uint32_t rate) {
    std::vector<uint8_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
        const double v =
            env * (0.6 * std::sin(2 * M_PI * hz * t) + 0.3 * std::sin(2 * M_PI * 2.7 * hz * t));
        s[i] = static_cast<uint8_t>(std::lround(128 + 100 * v));
    }
    return s;
}

class CompileRoadTest : public ProjectEditorTest {
  protected:
    // Not the editor's small catalogue: the built installation's.
    void SetUp() override {
        WorkbenchTest::SetUp();
        qelo::support::LinkInstallation(DistFolder(), folder_);
        fs::create_directories(folder_ + "my waves");
        qelo::support::WriteWave8(folder_ + "my waves/a.wav", 8000, Tone(3001, 440, 8000));
        qelo::support::WriteWave8(folder_ + "my waves/b.wav", 11025, Tone(6000, 300, 11025));
        qelo::support::WriteWave8(folder_ + "my waves/c.wav", 8000, Tone(4003, 700, 8000));
        StartWorkbench();
    }

    // The project laid out in the grids as the editor keeps it, for the compression chosen.
    void FillProject() {
        const std::string compressed = Form1->CB_ComFmt->Text();
        const std::string w = folder_ + "my waves/";
        const std::vector<std::vector<std::string>> rows = {
            {"a.wav", "8000", "3001", "8-bit PCM", "", w + "a.wav", "I0001"},
            {"b.wav", "11025", "", compressed, "", w + "b.wav", "I0002"},
            {"c.wav", "8000", "", compressed, "", w + "c.wav", "I0003"},
            {"Mute: 120 mS", "--", "0", "Mute", "", "*Mute120", "I0004"}};
        for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 7; ++c)
                Form1->SG_FileList->SetCell(c, static_cast<int>(r + 1), rows[r][c]);
        Form1->SG_GrpList->SetCell(1, 1, "Edge");
        Form1->SG_GrpList->SetCell(5, 1, "I00011I00040I00021");
        Form1->SG_GrpList->SetCell(5, 3, "I00030I00011");
        Form1->UpdateMemoryUsage(nullptr);
    }

    struct Road {
        const char* device;
        int comFmt;
        const char* vout;
        const char* mode;
    };

    void Choose(const Road& r) {
        Form1->CB_Device->Choose(Form1->CB_Device->ItemsIndexOf(r.device));
        Form1->CB_TgMode->Choose(Form1->CB_TgMode->ItemsIndexOf(r.mode));
        Form1->CB_ComFmt->Choose(r.comFmt);
        Form1->CB_VoutSel->SetItemIndex(Form1->CB_VoutSel->ItemsIndexOf(r.vout));
        ASSERT_EQ(Form1->CB_VoutSel->Text(), r.vout);
    }

    // Compiles the project on a road and checks the image with the real checker.
    void Compile(const Road& r, bool fill = true) {
        SCOPED_TRACE(std::string(r.device) + " " + r.vout);
        if (fill) {
            Choose(r);
            FillProject();
        }
        desktop_.boxes.clear();
        desktop_.sounds.clear();
        const std::string name = std::string(r.device) + (r.comFmt ? "-ulaw" : "-adpcm");
        const std::string image = folder_ + "my images/" + name + ".dat";
        fs::create_directories(folder_ + "my images");
        desktop_.choices.push_back({image});
        ASSERT_TRUE(Form1->BT_Compile->Enabled());
        Form1->BT_Compile->Click();
        ASSERT_EQ(desktop_.sounds, (std::vector<std::string>{"SYSTEMDEFAULT"}))
            << ReadFile("temp/QelGen.log");
        for (const auto& box : desktop_.boxes) EXPECT_EQ(box.caption, "Warning!") << box.text;
        EXPECT_EQ(ReadFile("temp/shadow.dat"), qelo::support::ReadText(image));

        // The checker confirms the image over its own chip's ROM size, with the report's sum.
        const std::string section = Form1->SectionOfSymbol(r.device);
        char size[16];
        std::snprintf(size, sizeof size, "%06X", Form1->SizeOfSection(section));
        const auto check = qelo::support::RunProgram(qelo::support::DistTool("qelchk"),
                                                     {image, size, folder_ + "check.log"}, folder_);
        ASSERT_EQ(check.exitCode, 0) << check.out;
        const std::string log = ReadFile("check.log");
        const std::string report = qelo::support::ReadText(folder_ + "my images/" + name + ".log");
        const size_t at = log.find("Check Sum: [");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(report.find("\r\nCheck Sum   : " + log.substr(at + 12, 4) + "\r\n"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("\r\nDevice      : " + std::string(r.device) + "\r\n"),
                  std::string::npos);
        fs::remove(folder_ + "check.log");
    }
};

// The user's road: waves added through the dialog, one compressed, a mute, items by double
// click, then Compile.
TEST_F(CompileRoadTest, ProjectBuiltThroughTheEditor) {
    const Road road = {"Qelo3K21", 0, "VOUT[PWM] - Level 3", "Key Sequential"};
    Choose(road);
    const std::string w = folder_ + "my waves/";
    AddFiles({w + "a.wav", w + "b.wav"});
    Form1->SG_FileList->SetRow(2);
    Form1->BT_EditFL->Click();
    ASSERT_EQ(Form1->SG_FileList->Cell(3, 2), "4-bit ADPCM");
    AddMute("250");
    AddToGroup(1, 1);
    AddToGroup(3, 1);
    AddToGroup(2, 2);
    ASSERT_EQ(Items(1), "I00011I00031");
    Compile(road, false);
    EXPECT_NE(ReadFile("temp/Script.txt").find(".ADPCM\t\t     I0002\t\t= \"" + w + "b.wav\""),
              std::string::npos);
}

TEST_F(CompileRoadTest, ImagesOfBothSeriesPassTheChecker) {
    EXPECT_FALSE(fs::exists(folder_ + "temp"));
    Compile({"Qelo3K10", 0, "COUT[DAC]", "Key Single"});
    Compile({"Qelo10", 1, "VOUT[PWM] - Level 2", "Key Sequential"});
    Compile({"Qelo341", 1, "VOUT[PWM] - Level 3", "CPU Serial Command"});
    Compile({"Qelo3K42", 0, "VOUT[PWM] - Level 1", "Address Trigger"});
}

// Section Z5 has no chip model name: its image's tag leads to no ROM size, and the report's
// query takes the size that the link script gave the linker.
TEST_F(CompileRoadTest, DeviceWithoutAModelName) {
    Compile({"Qelo170", 0, "VOUT[PWM] - Level 1", "Key Single"});
    Compile({"Qelo170", 1, "COUT[DAC]", "Address Trigger"});
}

}  // namespace
