// The command-line road of a compile: the workbench's voice script, pakvox, the workbench's link
// script over the installation's program template, qelgen, qelchk.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "imagetools/format/image_format.h"
#include "installation/generator/catalogue.h"
#include "pakvox/testsupport/programs.h"
#include "pakvox/testsupport/pvx_reader.h"
#include "pakvox/testsupport/signals.h"
#include "pakvox/testsupport/wave_fixture.h"
#include "pakvox/testsupport/workbench_script.h"
#include "platform/ini_file.h"
#include "soundproject/catalogue/device_catalogue.h"
#include "soundproject/catalogue/trigger_modes.h"
#include "soundproject/compile/dat_device_name.h"
#include "soundproject/compile/link_script.h"

namespace pakvox {
namespace {

namespace support = qelo::support;

struct Road {
    std::string name;
    std::string section;
    char modeCode;
    int comFmtIndex;
    std::string vout;
    uint32_t romSize;
    SetParmTable parms;  // the 32 parameter bytes the workbench sets
};

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The image header of a file; HeaderOffset -1 when there is none.
qelo::ImageHeader HeaderOf(const std::string& path) {
    qelo::ImageHeader h{};
    FilePtr f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f || !qelo::ReadImageHeader(f.get(), h)) h.HeaderOffset = -1;
    return h;
}

SetParmTable Parms(int b0, int b1) {
    SetParmTable parms;
    parms.fill(0xFF);
    parms[0] = b0;
    parms[1] = b1;
    return parms;
}

// The ROM size that the workbench's check-sum query passes for an image: that of the section its
// model name leads to, 0 for none while the catalogue has free entries (the sample's has).
uint32_t QuerySize(const std::string& image) {
    const std::string section = SectionOfDeviceName(ReadDatDeviceName(image));
    for (const qelo::installation::Device& d : qelo::installation::Catalogue())
        if (d.section == section) return static_cast<uint32_t>(d.size);
    return 0;
}

// Runs one compile road in a fresh folder, up to the check-sum query.
void RunRoad(const Road& r) {
    SCOPED_TRACE(r.name);
    // A program folder of its own, with the installation's program template and an empty temp/.
    // The template is a copy: the linker opens its inputs for writing too, and the build's
    // installation may be another user's.
    support::TempDir dir;
    std::filesystem::create_directory(dir / "temp");
    const std::string code(1, r.modeCode);
    const std::string digit = CompressionDigit(r.comFmtIndex);
    const std::string pgm = ProgramTemplatePath(dir.path() + "/", r.section, digit, code);
    std::filesystem::create_directories(std::filesystem::path(pgm).parent_path());
    std::filesystem::copy_file(
        ProgramTemplatePath(support::ProgramFolder(), r.section, digit, code), pgm);
    const std::string offsetText =
        qelo::platform::IniFile(ModeIniPath(support::ProgramFolder(), r.section, code))
            .ReadString("Global", "Offset", "");
    const uint32_t offset = static_cast<uint32_t>(std::stoul(offsetText, nullptr, 16));

    support::Project p;
    p.section = r.section;
    p.comFmtIndex = r.comFmtIndex;
    p.vout = r.vout;
    p.offsetText = offsetText;
    p.modeCode = code;
    const std::string compressed = p.ComFmtText();
    std::vector<uint8_t> a = support::SpeechLikeSignal(6000, 8000, 1),
                         b = support::SpeechLikeSignal(1001, 11025, 2);
    support::WriteWave8(dir / "a.wav", 8000, a);
    support::WriteWave8(dir / "b.wav", 11025, b);
    p.sounds = {support::WaveSound(1, compressed, 8000, dir / "a.wav", 6000),
                support::WaveSound(2, kPcmType, 11025, dir / "b.wav", 1001),
                support::MuteSound(3, 120)};
    p.groups = {{true, false, false, "I00011I00030I00021"}, {}, {false, true, true, "I00011"}, {}};
    support::WriteWorkbenchScript(p, dir / "temp");

    auto compile = support::RunProgram(
        support::Pakvox(), {dir / "temp/Script.txt", dir / "temp/Script.pvx"}, dir.path());
    ASSERT_EQ(compile.exitCode, 0) << compile.err;
    std::vector<uint8_t> pvx = support::ReadFileBytes(dir / "temp/Script.pvx");
    EXPECT_EQ(support::ReadPvx(pvx).base, offset);

    const std::string image = dir / "out.dat";
    CompileProject project = support::ToCompileProject(p);
    project.RomSize = static_cast<int32_t>(r.romSize);
    ASSERT_EQ(WriteLinkScript(project, dir.path() + "/", image, dir / "temp/result.lns"), LnsOk);
    auto link =
        support::RunProgram(support::DistTool("qelgen"),
                            {dir / "temp/result.lns", dir / "temp/QelGen.log", "+w"}, dir.path());
    ASSERT_EQ(link.exitCode, 0) << link.out << link.err;

    // Template, then the voice data at ROM address Offset, with the parameter bytes below it.
    std::vector<uint8_t> dat = support::ReadFileBytes(image);
    const int headerOffset = HeaderOf(pgm).HeaderOffset;
    ASSERT_GT(headerOffset, 0) << pgm;
    ASSERT_EQ(dat.size(), headerOffset + offset + pvx.size());
    EXPECT_LE(offset + pvx.size() + 16, r.romSize);
    EXPECT_TRUE(std::equal(pvx.begin(), pvx.end(), dat.begin() + headerOffset + offset));
    EXPECT_TRUE(
        std::equal(r.parms.begin(), r.parms.end(), dat.begin() + headerOffset + offset - 32));
    EXPECT_EQ(support::ReadFileBytes(dir / "temp/shadow.dat"), dat);

    // The check-sum query as the workbench makes it: over the ROM size of the image's own model.
    // Sections without a model name get size 0, and the checker does not confirm the sum.
    const uint32_t querySize = QuerySize(image);
    const bool named = !SectionOfDeviceName(ReadDatDeviceName(image)).empty();
    EXPECT_EQ(querySize, named ? r.romSize : 0u);
    char size[16];
    std::snprintf(size, sizeof size, "%06X", querySize);
    auto check = support::RunProgram(support::DistTool("qelchk"),
                                     {image, size, dir / "temp/temp.csm"}, dir.path());
    if (!named) {
        EXPECT_NE(check.exitCode, 0) << check.out;
        return;
    }
    ASSERT_EQ(check.exitCode, 0) << check.out;
    std::string log = support::ReadText(dir / "temp/temp.csm");
    size_t at = log.find("Check Sum:");
    ASSERT_NE(at, std::string::npos) << log;

    // The check sum the checker confirms is the one over the deciphered ROM, 0xFF-filled.
    FilePtr f(std::fopen(image.c_str(), "rb"), &std::fclose);
    qelo::ImageHeader h{};
    ASSERT_TRUE(qelo::ReadImageHeader(f.get(), h));
    std::vector<uint8_t> rom(dat.size() - headerOffset);
    ASSERT_EQ(qelo::ReadImageData(rom.data(), static_cast<int>(rom.size()), f.get(), headerOffset,
                                  h.EncStart, h.EncEnd),
              static_cast<int>(rom.size()));
    const int infoLength = qelo::InfoLengthOf(static_cast<uint16_t>(rom[0] | rom[1] << 8));
    const uint16_t stored = static_cast<uint16_t>(rom[infoLength - 2] | rom[infoLength - 1] << 8);
    EXPECT_EQ(stored, support::ExpectedCheckSum(rom, r.romSize));
    char sum[8];
    std::snprintf(sum, sizeof sum, "%04X", stored);
    EXPECT_EQ(log.substr(at + 12, 4), sum);
}

const Road kRoads[] = {
    {"Y1AdpcmDac", "Y1", '1', 0, "COUT[DAC]", 0x8000, Parms(0xCC, 0xFF)},
    {"Z6UlawPwm3", "Z6", '5', 1, "VOUT[PWM] - Level 3", 0x100000, Parms(0x08, 0x5D)},
    {"Z1AdpcmPwm1", "Z1", '2', 0, "VOUT[PWM] - Level 1", 0x8000, Parms(0xFF, 0xFF)},
};

class LinkRoad : public ::testing::TestWithParam<Road> {};

TEST_P(LinkRoad, ScriptToCheckedImage) {
    RunRoad(GetParam());
}

// Test listings and failures show a case by its name, not as a dump of its bytes.
void PrintTo(const Road& c, std::ostream* os) {
    *os << c.name;
}

std::string RoadName(const ::testing::TestParamInfo<Road>& r) {
    return r.param.name;
}

INSTANTIATE_TEST_SUITE_P(Installation, LinkRoad, ::testing::ValuesIn(kRoads), RoadName);

// Every program template of the catalogue with both compression methods, the output stages
// taken in turn, so that each device's outputs are all used somewhere.
TEST(LinkRoadCatalogue, EveryTemplateToItsCheckSumQuery) {
    using namespace qelo::installation;
    int roads = 0;
    for (const Device& d : Catalogue()) {
        const std::vector<std::string> outputs = OutputStageItems(d.vout, d.cout);
        ASSERT_FALSE(outputs.empty()) << d.section;
        for (const TriggerMode& m : TriggerModes()) {
            if (!(d.pack >> m.bit & 1)) continue;
            for (int comFmt : {0, 1}) {
                const std::string vout = outputs[roads % outputs.size()];
                RunRoad({d.section + "x" + m.code + (comFmt ? " u-Law " : " ADPCM ") + vout,
                         d.section, m.code, comFmt, vout, static_cast<uint32_t>(d.size),
                         FillSetParmTable(d.section, vout)});
                ++roads;
            }
        }
    }
    EXPECT_EQ(roads, 72);
}

}  // namespace
}  // namespace pakvox
