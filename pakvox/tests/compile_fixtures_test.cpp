// pakvox run as a program on scripts exactly as the workbench writes them, one fixture per
// shape of project; the ".pvx" is read back and held against the project and the workbench's
// memory estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/testsupport/decoders.h"
#include "pakvox/testsupport/programs.h"
#include "pakvox/testsupport/pvx_reader.h"
#include "pakvox/testsupport/signals.h"
#include "pakvox/testsupport/wave_fixture.h"
#include "pakvox/testsupport/workbench_script.h"
#include "soundproject/catalogue/device_catalogue.h"

namespace pakvox {
namespace {

namespace support = qelo::support;

// Runs the pakvox program on generated projects and compares the ".pvx" it writes with what each
// project asks for. A Workspace gives each test its own directory, where waves are made first,
// then the script is written and compiled, and the output read back. The shapes in kShapes build
// varied projects that all pass through ExpectMirrorsProject, while the CompileData tests look at
// the stored sound data itself.
class Workspace {
  public:
    // A wave file of n speech-like samples; returns its sound-list row.
    support::ProjectSound Wave(int number, const std::string& type, size_t n,
                               uint32_t rate = 8000) {
        std::string path = dir_ / ("w" + std::to_string(number) + ".wav");
        samples_[number] = support::SpeechLikeSignal(n, static_cast<int>(rate), number);
        support::WriteWave8(path, rate, samples_[number]);
        return support::WaveSound(number, type, rate, path, static_cast<uint32_t>(n));
    }
    // Valid only for numbers already given to Wave; for any other the map makes an empty vector.
    const std::vector<uint8_t>& Samples(int number) { return samples_[number]; }

    // Writes the script with the given line ends, runs pakvox, returns the run.
    support::ProgramRun Compile(const support::Project& p, bool crlf = true) {
        support::WriteWorkbenchScript(p, dir_.path());
        // The script is written first and then stripped of every '\r', so both runs differ in line
        // ends alone.
        if (!crlf) {
            std::string script = support::ReadText(ScriptPath());
            script.erase(std::remove(script.begin(), script.end(), '\r'), script.end());
            support::WriteBytes(ScriptPath(), script);
        }
        return support::RunProgram(support::Pakvox(), {ScriptPath(), PvxPath()}, dir_.path());
    }
    std::string ScriptPath() const { return dir_ / "Script.txt"; }
    std::string PvxPath() const { return dir_ / "Script.pvx"; }
    const support::TempDir& dir() const { return dir_; }

  private:
    support::TempDir dir_;
    std::map<int, std::vector<uint8_t>> samples_;
};

// The project-wide comFmtIndex, not the type text, decides between ADPCM and u-law for every sound
// that is neither mute nor PCM.
Coding CodingOfType(const support::Project& p, const std::string& type) {
    if (type == kMuteType) return Coding::Silence;
    if (type == kPcmType) return Coding::Pcm;
    return p.comFmtIndex == 0 ? Coding::Adpcm : Coding::Ulaw;
}

// Everything the ".pvx" must say about the project, whatever its shape.
void ExpectMirrorsProject(const support::Project& p, const support::PvxFile& pvx, size_t fileSize) {
    // The offset text is hexadecimal without a suffix: "1000" is 4096.
    uint32_t offset = static_cast<uint32_t>(std::stoul(p.offsetText, nullptr, 16));
    EXPECT_EQ(pvx.base, offset);
    EXPECT_EQ(pvx.rck, IsSeries3K(p.section) ? 10000000u : 8000000u);
    EXPECT_EQ(pvx.flags & 1, p.vout.find("VOUT") == std::string::npos ? 1 : 0);
    bool hasUlaw = false;
    for (const support::ProjectSound& s : p.sounds) hasUlaw |= s.type == kUlawType;
    // The estimate includes the offset, so it is taken off to leave a size comparable with the
    // file. With u-law sounds that size is only an upper limit; otherwise it must match to the
    // byte.
    uint32_t estimate = support::MemoryEstimate(p) - offset;
    if (hasUlaw)
        EXPECT_LE(fileSize, estimate);
    else
        EXPECT_EQ(fileSize, estimate);

    // Has to be fatal, since the loop indexes both lists with the same g.
    ASSERT_EQ(pvx.groups.size(), p.groups.size());
    size_t sbtMax = 0;
    for (size_t g = 0; g < p.groups.size(); ++g) {
        const support::ProjectGroup& want = p.groups[g];
        const support::PvxGroup& got = pvx.groups[g];
        EXPECT_EQ(got.edge, want.edge);
        EXPECT_EQ(got.hold, want.hold);
        EXPECT_EQ(got.retrigger, want.retrigger);
        // Ends as the 1-based number of the last group that has items; empty groups behind it do
        // not count.
        if (!want.itemList.empty()) sbtMax = g + 1;
        if (want.itemList.empty()) {
            // The DefSil silence: 100 ms at 8000 Hz, no data, busy output off.
            ASSERT_EQ(got.items.size(), 1u) << "group " << g + 1;
            EXPECT_EQ(got.items[0].coding, Coding::Silence);
            EXPECT_EQ(got.items[0].samples, 800u);
            EXPECT_EQ(got.items[0].rate, 8000);
            EXPECT_FALSE(got.items[0].busy);
            continue;
        }
        // Each item takes six characters, five for the sound id and one for the busy flag.
        // "I00011I00020" has 12 characters, so two items: I0001 with busy on and I0002 with busy
        // off.
        ASSERT_EQ(got.items.size(), want.itemList.size() / 6) << "group " << g + 1;
        for (size_t k = 0; k < got.items.size(); ++k) {
            std::string id = want.itemList.substr(6 * k, 5);
            const support::ProjectSound* s = nullptr;
            for (const support::ProjectSound& c : p.sounds)
                if (c.id == id) s = &c;
            // Stops before s is used when the list names a sound the project lacks.
            ASSERT_NE(s, nullptr);
            const support::PvxItem& item = got.items[k];
            EXPECT_EQ(item.coding, CodingOfType(p, s->type)) << id;
            EXPECT_EQ(item.busy, want.itemList[6 * k + 5] == '1') << id;
            EXPECT_EQ(item.last, k + 1 == got.items.size());
            // A rate of "--" means the sound has none of its own, and 8000 is expected.
            EXPECT_EQ(item.rate, s->rate == "--" ? 8000 : std::stoi(s->rate)) << id;
            uint32_t n = s->dataSize;
            // A mute's length is the number after the first five characters of its path, times 8,
            // so 250 gives 2000 samples. PCM keeps every sample. The compressed codings drop an
            // incomplete last block of 8: 8003 becomes 8000.
            EXPECT_EQ(item.samples, s->type == kMuteType  ? std::stoul(s->filePath.substr(5)) * 8
                                    : s->type == kPcmType ? n
                                                          : n / 8 * 8)
                << id;
        }
    }
    EXPECT_EQ(pvx.sbtMax, sbtMax);
}

// The project comes from a function because its waves have to be written into the workspace of the
// running test, which does not exist when the table is built.
struct Shape {
    const char* name;
    std::function<support::Project(Workspace&)> make;
};

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
const Shape kShapes[] = {
    {"PcmOnly",
     [](Workspace& w) {
         support::Project p;
         // An odd count, to show that PCM length is not rounded to a multiple of 8.
         p.sounds = {w.Wave(1, kPcmType, 3001, 22050)};
         p.groups = {{false, false, false, "I00011"}};
         return p;
     }},
    {"AdpcmAndPcm",
     [](Workspace& w) {
         support::Project p;
         p.section = "Z4";
         p.vout = "VOUT[PWM] - Level 2";
         // 8003 is no multiple of 8, so the last three samples must be dropped. The second group
         // is empty and must come back as the default silence.
         p.sounds = {w.Wave(1, kAdpcmType, 8003), w.Wave(2, kPcmType, 100, 11025)};
         p.groups = {{true, true, true, "I00011I00020"}, {false, false, false, ""}};
         return p;
     }},
    {"UlawWithEncoderLine",
     [](Workspace& w) {
         support::Project p;
         p.comFmtIndex = 1;
         p.sounds = {w.Wave(1, kUlawType, 8000), w.Wave(2, kUlawType, 72), w.Wave(3, kPcmType, 50)};
         p.groups = {{false, false, false, "I00011I00021I00031"}};
         return p;
     }},
    {"MutesBetweenSounds",
     [](Workspace& w) {
         support::Project p;
         p.sounds = {w.Wave(1, kAdpcmType, 4000), support::MuteSound(2, 250),
                     support::MuteSound(3, 60000)};
         // Starts with a mute and plays I0001 twice. The mute of 60000 is 480000 samples, more
         // than a 16-bit count could hold.
         p.groups = {{false, false, false, "I00021I00011I00030I00011"}};
         return p;
     }},
    {"EmptyGroupsAndGroupsAboveSbtMax",
     [](Workspace& w) {
         support::Project p;
         p.section = "Z6";
         p.offsetText = "1000";
         p.sounds = {w.Wave(1, kPcmType, 640), w.Wave(2, kAdpcmType, 1600)};
         // Of twelve groups only the second and fifth get items, so $SbtMax must be 5 while all
         // twelve groups still appear in the output.
         p.groups.resize(12);
         p.groups[1].itemList = "I00011";
         p.groups[4] = {true, false, true, "I00021I00010"};
         return p;
     }},
    {"SoundUsedTwiceAndUnusedSound",
     [](Workspace& w) {
         support::Project p;
         p.sounds = {w.Wave(1, kAdpcmType, 2000), w.Wave(2, kPcmType, 300),
                     w.Wave(3, kAdpcmType, 808)};
         // I0001 repeats within a group and again in the next one, and the third sound is in no
         // group. The size check then shows whether the file agrees with the estimate on both
         // points.
         p.groups = {{false, false, false, "I00011I00011"}, {false, true, false, "I00010"}};
         return p;
     }},
};

// Needs no members of its own; each test builds its Workspace locally.
class CompileShape : public ::testing::TestWithParam<Shape> {};

TEST_P(CompileShape, PvxMirrorsTheProjectAndTheEstimate) {
    Workspace w;
    support::Project p = GetParam().make(w);
    support::ProgramRun run = w.Compile(p);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Must be read before the second Compile, which writes to the same path.
    std::vector<uint8_t> bytes = support::ReadFileBytes(w.PvxPath());
    support::PvxFile pvx = support::ReadPvx(bytes);
    ExpectMirrorsProject(p, pvx, bytes.size());

    // Same project with LF line ends: the same bytes.
    ASSERT_EQ(w.Compile(p, false).exitCode, 0);
    EXPECT_EQ(support::ReadFileBytes(w.PvxPath()), bytes);
}

// Test listings and failures show a case by its name, not as a dump of its bytes.
void PrintTo(const Shape& c, std::ostream* os) {
    *os << c.name;
}

// Gives gtest the case name in place of a running number.
std::string ShapeName(const ::testing::TestParamInfo<Shape>& shape) {
    return shape.param.name;
}

INSTANTIATE_TEST_SUITE_P(WorkbenchScripts, CompileShape, ::testing::ValuesIn(kShapes), ShapeName);

// Items that use the same sound must share one address, within a group and across groups.
TEST(CompileData, EachSoundIsStoredOnceAndDecodesToItsWave) {
    Workspace w;
    support::Project p;
    p.comFmtIndex = 1;
    p.sounds = {w.Wave(1, kPcmType, 500), w.Wave(2, kUlawType, 4000)};
    p.groups = {{false, false, false, "I00011I00021I00011"}, {false, false, false, "I00021"}};
    ASSERT_EQ(w.Compile(p).exitCode, 0);
    std::vector<uint8_t> bytes = support::ReadFileBytes(w.PvxPath());
    support::PvxFile pvx = support::ReadPvx(bytes);
    const support::PvxItem& pcm = pvx.groups[0].items[0];
    const support::PvxItem& ulaw = pvx.groups[0].items[1];
    EXPECT_EQ(pvx.groups[0].items[2].address, pcm.address);
    EXPECT_EQ(pvx.groups[1].items[0].address, ulaw.address);
    // PCM is stored unchanged, so the bytes can be compared directly.
    EXPECT_EQ(support::ItemData(pvx, bytes, pcm), w.Samples(1));
    EXPECT_EQ(pvx.mu, 26);
    std::vector<int16_t> decoded =
        support::DecodeUlaw(support::ItemData(pvx, bytes, ulaw), ulaw.samples);
    // u-law loses detail, so the decoded signal is held to a minimum signal-to-noise ratio instead
    // of equality.
    EXPECT_GT(support::SignalToNoiseDb(w.Samples(2), decoded), 12.0);
    // Data begin right behind the item table, in script order.
    EXPECT_EQ(pcm.address, pvx.soundData);
    // The PCM sound has 500 samples of one byte each, and the next sound follows without padding.
    EXPECT_EQ(ulaw.address, pvx.soundData + 500);
}

TEST(CompileData, WaveChunksAreWalkedNotReadAtFixedOffsets) {
    Workspace w;
    std::vector<uint8_t> samples = support::SpeechLikeSignal(400, 8000);
    support::WaveLayout layout;
    // The extra chunk pushes the samples further back, so a reader that assumed a fixed header
    // size would store the wrong bytes.
    layout.listChunkBeforeData = true;
    std::string path = w.dir() / "list.wav";
    support::WriteBytes(path, support::WaveBytes(layout, samples));
    support::Project p;
    // The row is built directly because this file has its own layout, which Workspace::Wave cannot
    // produce.
    p.sounds = {support::WaveSound(1, kPcmType, 8000, path, 400)};
    p.groups = {{false, false, false, "I00011"}};
    ASSERT_EQ(w.Compile(p).exitCode, 0);
    std::vector<uint8_t> bytes = support::ReadFileBytes(w.PvxPath());
    support::PvxFile pvx = support::ReadPvx(bytes);
    EXPECT_EQ(support::ItemData(pvx, bytes, pvx.groups[0].items[0]), samples);
}

}  // namespace
}  // namespace pakvox
