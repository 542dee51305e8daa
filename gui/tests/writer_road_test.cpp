// The whole road headless, with the real tools of the build's installation and the writer
// simulator program: waves compiled on the Compiler page, the image loaded on the Writer page,
// then blank-checked, programmed and verified in the simulated chip.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "gui/tests/fixture.h"
#include "gui/testsupport/installation_folder.h"
#include "gui/testsupport/simulated_writer.h"
#include "gui/workbench/main_form.h"
#include "imagetools/builder/image_builder.h"
#include "imagetools/format/image_format.h"

namespace {

namespace fs = std::filesystem;
using qelo::support::LinkInstallation;
using qelo::support::SimulatedWriter;

class WriterRoadTest : public WorkbenchTest {
  protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        LinkInstallation(QELO_DIST_DIR, folder_);
        StartWorkbench();
        ASSERT_TRUE(Form1->isVisible());
    }

    // Compiles the sample waves given, each into voice group 1, for the device; the image's
    // path. The project is built from scratch through the page's own handlers.
    std::string Compile(const std::string& symbol, const std::vector<std::string>& waves,
                        const std::string& name) {
        Form1->CB_Device->Choose(Form1->CB_Device->ItemsIndexOf(symbol));
        std::vector<std::string> paths;
        for (const auto& w : waves) paths.push_back(std::string(QELO_DIST_DIR) + "/Samples/" + w);
        const int first = Form1->SG_FileList->RowCount() - 22;  // the first blank row
        desktop_.choices.push_back(paths);
        Form1->PMB_AddClick(nullptr);
        Form1->SG_GrpList->SetRow(1);
        for (int r = first; r < first + static_cast<int>(waves.size()); ++r) {
            Form1->SG_FileList->SetRow(r);
            Form1->SG_FileListDblClick(nullptr);
        }
        const std::string image = folder_ + name;
        desktop_.choices.push_back({image});
        desktop_.boxes.clear();
        Form1->BT_Compile->Click();
        EXPECT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
        EXPECT_TRUE(fs::exists(image)) << image;
        return image;
    }

    void Load(const std::string& image) {
        desktop_.choices.push_back({image});
        Form1->B_LoadFile->Click();
        ASSERT_EQ(Form1->L_FileName->Caption(), image) << Form1->L_Status->Caption();
        ASSERT_EQ(Form1->LE_CheckSum->Text().size(), 4u) << Form1->L_Status->Caption();
        // The installation's language file keeps the blanks at the ends of its texts.
        EXPECT_EQ(
            Form1->L_Status->Caption(),
            "Load file finished!\n\nThis loaded DAT file is for: " + Form1->CB_Wrt_Device->Text() +
                "\n\nDAT file Check Sum: " + Form1->LE_CheckSum->Text());
    }

    // Clicks the button; the status and the tip it leaves.
    std::pair<std::string, std::string> Click(vcl::TButton* button) {
        button->Click();
        return {Form1->L_Status->Caption(), Form1->P_Tip->Caption()};
    }

    // The image's ROM content as the chip must hold it: deciphered, from address 0 to the end of
    // the file. A bad header or a read that stops short fails the test here, so that a short
    // image is never compared with the chip's first bytes only.
    static void RomOf(const std::string& image, std::vector<uint8_t>& rom) {
        rom.clear();
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(image.c_str(), "rb"),
                                                             &std::fclose);
        ASSERT_TRUE(file) << image << ": cannot be opened";
        qelo::ImageHeader header{};
        ASSERT_TRUE(qelo::ReadImageHeader(file.get(), header)) << image << ": bad header";
        uint8_t chunk[qelo::kImageChunk];
        int n;
        while ((n = qelo::ReadImageData(chunk, sizeof chunk, file.get(), header.HeaderOffset,
                                        header.EncStart, header.EncEnd)) > 0)
            rom.insert(rom.end(), chunk, chunk + n);
        ASSERT_FALSE(std::ferror(file.get())) << image << ": read error";
        const auto romBytes = static_cast<std::uintmax_t>(
            static_cast<std::intmax_t>(fs::file_size(image)) - header.HeaderOffset);
        ASSERT_EQ(rom.size(), romBytes) << image << ": the read stopped short of the file's end";
        ASSERT_GE(rom.size(), 2u) << image << ": no System Information";
    }

    using Result = std::pair<std::string, std::string>;

    // Waves compiled for the device, the image loaded, a blank chip checked, programmed and
    // verified; the chip then holds the image and is no longer blank.
    void WholeRoad(const std::string& symbol, const std::string& chipModel, bool trims) {
        SimulatedWriter writer(folder_, chipModel);
        std::string why;
        ASSERT_TRUE(writer.Ready(why)) << why;
        const std::string image =
            Compile(symbol, {"Beep.wav", "DingDong.wav", "Melody.wav"}, "first.dat");
        Load(image);
        EXPECT_EQ(Form1->CB_Wrt_Device->Text(), symbol);
        EXPECT_EQ(Click(Form1->B_BlankCheck), Result("Blank Check Finish!", "Blank Check Passed!"));
        EXPECT_EQ(Form1->P_Tip->FontColor(), vcl::clBlue);
        EXPECT_EQ(Click(Form1->B_Program), Result("Program Finish!", "Program Passed!"));
        EXPECT_EQ(Click(Form1->B_Verify), Result("Verify Finish!", "Verify Passed!"));
        EXPECT_EQ(Click(Form1->B_BlankCheck), Result("Blank Check Finish!", "Blank Check Failed!"));
        EXPECT_EQ(Form1->P_Tip->FontColor(), vcl::clRed);
        EXPECT_EQ(Form1->ProgBar->Position(), Form1->ProgBar->Max());

        ASSERT_TRUE(writer.Stop());
        std::vector<uint8_t> rom;
        ASSERT_NO_FATAL_FAILURE(RomOf(image, rom));
        auto chip = qelo::support::ReadFileBytes(writer.ChipFile());
        ASSERT_GE(chip.size(), rom.size());
        chip.resize(rom.size());
        // The 3K series trims the oscillator after programming and stores the trim's resistor
        // code in the image's frequency record, where the image leaves it blank.
        const size_t infoLength = ((rom[0] | rom[1] << 8) & 0x3FFF) * 2;
        if (trims) {
            ASSERT_GT(infoLength, 16u);
            ASSERT_LE(infoLength, rom.size());
            ASSERT_EQ(rom[infoLength - 14], 0xF0);
            const size_t resCode = infoLength - 11;
            EXPECT_EQ(rom[resCode], 0xFF);
            EXPECT_NE(chip[resCode], 0xFF) << "a resistor code was stored";
            rom[resCode] = chip[resCode];
        }
        EXPECT_TRUE(chip == rom) << "the chip holds the image";
    }
};

TEST_F(WriterRoadTest, WavesToAProgrammedChip3KSeries) {
    WholeRoad("Qelo3K10", "Qelo3k10", true);
}

TEST_F(WriterRoadTest, WavesToAProgrammedChipOtherSeries) {
    WholeRoad("Qelo10", "Qelo10", false);
}

TEST_F(WriterRoadTest, OtpChipProgrammedTwiceWithDifferentImagesFailsVerify) {
    SimulatedWriter writer(folder_, "Qelo10", {"--otp"});
    std::string why;
    ASSERT_TRUE(writer.Ready(why)) << why;
    const std::string first = Compile("Qelo10", {"Beep.wav"}, "first.dat");
    const std::string second = Compile("Qelo10", {"Rise.wav", "Melody.wav"}, "second.dat");
    std::vector<uint8_t> firstRom, secondRom;
    ASSERT_NO_FATAL_FAILURE(RomOf(first, firstRom));
    ASSERT_NO_FATAL_FAILURE(RomOf(second, secondRom));
    ASSERT_NE(firstRom, secondRom);
    Load(first);
    EXPECT_EQ(Click(Form1->B_Program), Result("Program Finish!", "Program Passed!"));
    Load(second);
    // Programmed bits cannot return to 1: the second image does not take.
    EXPECT_EQ(Click(Form1->B_Program), Result("Program Finish!", "Program Failed!"));
    EXPECT_EQ(Click(Form1->B_Verify), Result("Verify Finish!", "Verify Failed!"));
    EXPECT_EQ(Form1->P_Tip->FontColor(), vcl::clRed);
}

TEST_F(WriterRoadTest, NoWriterAndNoChip) {
    // No writer: the socket that QELO_HID_SIM names does not exist.
    setenv("QELO_HID_SIM", (folder_ + "nowhere.sock").c_str(), 1);
    Form1->CB_Wrt_Device->Choose(Form1->CB_Wrt_Device->ItemsIndexOf("Qelo10"));
    EXPECT_EQ(Click(Form1->B_BlankCheck), Result("USB writer not found!", ""));
    EXPECT_EQ(Form1->ProgBar->Position(), 0);
    unsetenv("QELO_HID_SIM");

    SimulatedWriter writer(folder_, "");
    std::string why;
    ASSERT_TRUE(writer.Ready(why)) << why;
    // A device without a model name leaves the chip to the tool's detection, which finds none.
    Form1->CB_Wrt_Device->Choose(Form1->CB_Wrt_Device->ItemsIndexOf("Qelo170"));
    EXPECT_EQ(Click(Form1->B_BlankCheck), Result("IC detection failed!", ""));
    EXPECT_EQ(Form1->ProgBar->Position(), 0);
    // A model name forces the chip: the tool reads an empty socket and the check fails.
    Form1->CB_Wrt_Device->Choose(Form1->CB_Wrt_Device->ItemsIndexOf("Qelo10"));
    EXPECT_EQ(Click(Form1->B_BlankCheck), Result("Blank Check Finish!", "Blank Check Failed!"));
}

}  // namespace
