// Preview playback through ALSA's file output: what is heard, in what order, and the Play/Stop
// toggle on its three controls.
#include <QElapsedTimer>
#include <fstream>

#include "gui/tests/project_fixture.h"
#include "gui/workbench/main_form.h"
#include "platform/testsupport/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class PreviewTest : public ProjectEditorTest {
  protected:
    void SetUp() override {
        ProjectEditorTest::SetUp();
        // Every file the player opens appends its samples to one file, in play order.
        Form1->MP_Play->DeviceName = "file:FILE=\"|cat >>" + played_ + "\",FORMAT=raw";
        leadIn_ = Samples(1, 40);
        WriteWaveBytes("bin/Play.wav", leadIn_);
    }
    static Bytes Samples(int seed, size_t n) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed * 31 + i);
        return b;
    }
    void WriteWaveBytes(const std::string& relative, const Bytes& samples) {
        const Bytes bytes = qelo::support::WaveBytes({}, samples);
        WriteFile(relative, std::string(bytes.begin(), bytes.end()));
    }
    std::string Sound(const std::string& name, const Bytes& samples) {
        WriteWaveBytes("waves/" + name, samples);
        return folder_ + "waves/" + name;
    }
    // Handles events until the preview is over (the caption is back at "Play"), at most 5 s.
    bool WaitForIdle() {
        QElapsedTimer timer;
        timer.start();
        while (Form1->BT_PlayVoice->Caption() != "Play" && timer.elapsed() < 5000)
            vcl::Application->Wait(10);
        vcl::Application->Wait(20);
        return Form1->BT_PlayVoice->Caption() == "Play";
    }
    Bytes Played() const {
        std::ifstream in(played_, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), {});
    }
    std::vector<std::string> Captions() const {
        return {Form1->BT_PlayVoice->Caption(), Form1->PMB_FilePlay->Caption(),
                Form1->PMB_GrpPlay->Caption()};
    }
    static Bytes Join(std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    // Beside the installation, whose folder's name holds a blank that the player's shell command
    // would split.
    qelo::support::TempDir playedDir_{"preview-"};
    std::string played_ = playedDir_ / "preview.raw";
    Bytes leadIn_;
};

TEST_F(PreviewTest, ASoundPlaysAfterTheLeadIn) {
    const Bytes a = Samples(2, 120);
    AddFiles({Sound("a.wav", a)});
    Form1->BT_PlayVoice->Click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Stop", "Stop", "Stop"}));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Play", "Play", "Play"}));
    EXPECT_EQ(Played(), Join({leadIn_, a}));
    EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(PreviewTest, AGroupPlaysInItemOrderWithoutItsMutes) {
    const Bytes a = Samples(2, 100), b = Samples(3, 60);
    AddFiles({Sound("a.wav", a), Sound("b.wav", b)});
    AddMute("50");
    Form1->SG_GrpList->SetCell(5, 1, "I00021I00030I00011I00020");
    Form1->SG_GrpList->SetRow(1);
    Form1->PMB_GrpPlay->Click();
    EXPECT_EQ(Form1->PlayQueue.size(), 3u);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Played(), Join({leadIn_, b, a, b}));

    // Only mutes, or no items at all: the lead-in alone.
    for (const char* items : {"I00031", ""}) {
        std::remove(played_.c_str());
        Form1->SG_GrpList->SetCell(5, 1, items);
        Form1->ShowGroupItems(1);
        Form1->PMB_GrpPlay->Click();
        ASSERT_TRUE(WaitForIdle());
        EXPECT_EQ(Played(), leadIn_) << items;
    }
}

TEST_F(PreviewTest, StopInTheMiddleOfAGroupEndsItAtOnce) {
    // A minute each, so that Stop comes while the first of them plays however slow the machine.
    const Bytes a = Samples(2, 8000 * 60);
    AddFiles({Sound("a.wav", a)});
    Form1->MP_Play->DeviceName = "no_such_device";  // plays silently for the file's duration
    Form1->SG_GrpList->SetCell(5, 1, "I00011I00011I00011");
    Form1->SG_GrpList->SetRow(1);
    Form1->PMB_GrpPlay->Click();
    QElapsedTimer timer;
    timer.start();
    // The lead-in (5 ms) is over and the first sound plays.
    while (Form1->PlayQueue.size() != 2 && timer.elapsed() < 5000) vcl::Application->Wait(5);
    ASSERT_EQ(Form1->PlayQueue.size(), 2u);
    // The Play button stops whatever row the list shows.
    Form1->SG_FileList->SetRow(5);
    EXPECT_TRUE(Form1->BT_PlayVoice->Enabled());
    Form1->BT_PlayVoice->Click();
    EXPECT_TRUE(Form1->PlayQueue.empty());
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Play", "Play", "Play"}));
    EXPECT_FALSE(Form1->MP_Play->Playing());
    EXPECT_FALSE(Form1->BT_PlayVoice->Enabled());  // a blank row again
    // Nothing more starts.
    vcl::Application->Wait(300);
    EXPECT_FALSE(Form1->MP_Play->Playing());
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Play", "Play", "Play"}));
}

TEST_F(PreviewTest, AFileThatCannotBeOpenedEndsThePreview) {
    const std::string a = Sound("a.wav", Samples(2, 100));
    AddFiles({a, Sound("b.wav", Samples(3, 100))});
    Form1->SG_GrpList->SetCell(5, 1, "I00011I00021");
    Form1->SG_GrpList->SetRow(1);
    std::remove(a.c_str());
    Form1->PMB_GrpPlay->Click();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(Form1->PlayQueue.empty());
    EXPECT_EQ(Played(), leadIn_);  // b never plays
    ASSERT_EQ(desktop_.boxes.size(), 1u);
    EXPECT_NE(desktop_.boxes[0].text.find("a.wav"), std::string::npos);

    // Without the lead-in nothing plays and the captions are back at once.
    std::remove((folder_ + "bin/Play.wav").c_str());
    Form1->SG_FileList->SetRow(2);
    Form1->BT_PlayVoice->Click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Play", "Play", "Play"}));
    ASSERT_EQ(desktop_.boxes.size(), 2u);
    EXPECT_NE(desktop_.boxes[1].text.find("Play.wav"), std::string::npos);
}

}  // namespace
