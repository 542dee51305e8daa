// How a run replaces an existing output: a symbolic link stays a link, a file that the user may
// not write is refused as any program refuses it, and a folder that cannot be synced afterwards
// is said without failing the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <utility>

#include "pakvox/compiler.h"
#include "pakvox/testsupport/programs.h"
#include "pakvox/testsupport/wave_fixture.h"
#include "platform/testsupport/seams_for_test.h"

namespace pakvox {
namespace {

namespace support = qelo::support;

namespace fs = std::filesystem;

const char* const kSilenceScript =
    ".Global $Offset = 600h\n.Silence S = 8\n.Section[1] $Groups = S (8000) :0\n";

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The link in one folder, what it leads to in another: the link stays, the file it leads to
// gets the voice data, and neither folder keeps a temporary file.
TEST(OutputReplacement, SymbolicLinkStaysAndWhatItLeadsToIsReplaced) {
    const struct {
        const char* name;
        bool targetExists;
    } cases[] = {{"link to a file", true}, {"dangling link", false}};
    for (const auto& c : cases) {
        support::TempDir dir;
        support::WriteBytes(dir / "Script.txt", kSilenceScript);
        fs::create_directory(dir / "out");
        fs::create_directory(dir / "store");
        if (c.targetExists) support::WriteBytes(dir / "store/real.pvx", "old voice data");
        fs::create_symlink("../store/real.pvx", dir / "out/Script.pvx");

        support::ProgramRun run = support::RunProgram(
            support::Pakvox(), {dir / "Script.txt", dir / "out/Script.pvx"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        ASSERT_TRUE(fs::is_symlink(dir / "out/Script.pvx")) << c.name;
        EXPECT_EQ(fs::read_symlink(dir / "out/Script.pvx"), "../store/real.pvx") << c.name;
        EXPECT_EQ(support::ReadText(dir / "store/real.pvx").substr(0, 4), "PVX1") << c.name;
        EXPECT_EQ(Names(dir / "out"), std::set<std::string>{"Script.pvx"}) << c.name;
        EXPECT_EQ(Names(dir / "store"), std::set<std::string>{"real.pvx"}) << c.name;
    }
}

// A rename would need only the folder's permission, so the file's own is asked first. Root may
// write any file, as it may for the linker, so the run then goes through an unprivileged user.
TEST(OutputReplacement, OutputTheUserMayNotWriteIsRefusedAndKept) {
    support::TempDir dir;
    support::WriteBytes(dir / "Script.txt", kSilenceScript);
    support::WriteBytes(dir / "Script.pvx", "old voice data");
    ASSERT_EQ(::chmod((dir / "Script.pvx").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);

    std::string program = support::Pakvox();
    std::vector<std::string> args = {dir / "Script.txt", dir / "Script.pvx"};
    if (::geteuid() == 0) {
        const std::vector<std::string> nobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                 support::Pakvox()};
        if (support::RunProgram("/usr/bin/setpriv", nobody, dir.path()).exitCode != CompileUsage)
            GTEST_SKIP() << "pakvox cannot be run as an unprivileged user here";
        program = "/usr/bin/setpriv";
        args.insert(args.begin(), nobody.begin(), nobody.end());
    }
    support::ProgramRun run = support::RunProgram(program, args, dir.path());
    EXPECT_EQ(run.exitCode, CompileOutputFault);
    EXPECT_EQ(run.err, dir / "Script.pvx" + ": cannot be written: Permission denied\n");
    EXPECT_EQ(support::ReadText(dir / "Script.pvx"), "old voice data");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Script.pvx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"Script.pvx", "Script.txt"}));
}

// An output that is one of the run's inputs, by its own name or through a link, would replace
// that input with voice data: it is refused before a wave is encoded, and every file is kept.
TEST(OutputReplacement, OutputThatIsAnInputIsRefusedAndKept) {
    support::TempDir dir;
    support::WriteWave8(dir / "a.wav", 8000, std::vector<uint8_t>(400, 128));
    const std::string script =
        ".PCM I0001 = \"" + dir / "a.wav" +
        "\"\n.Global $Offset = 600h\n.Section[1] $Groups = I0001 (8000) :1\n";
    support::WriteBytes(dir / "Script.txt", script);
    fs::create_symlink("a.wav", dir / "wave-link");
    const std::string wave = support::ReadText(dir / "a.wav");
    const struct {
        const char* output;
        const char* what;
    } cases[] = {{"Script.txt", "the voice script"},
                 {"./Script.txt", "the voice script"},
                 {"a.wav", "the wave file of I0001"},
                 {"wave-link", "the wave file of I0001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        support::ProgramRun run =
            support::RunProgram(support::Pakvox(), {"Script.txt", c.output}, dir.path());
        EXPECT_EQ(run.exitCode, CompileOutputFault);
        EXPECT_EQ(run.err, std::string(c.output) + ": cannot be written: it is " + c.what + "\n");
        EXPECT_EQ(support::ReadText(dir / "Script.txt"), script);
        EXPECT_EQ(support::ReadText(dir / "a.wav"), wave);
        EXPECT_TRUE(fs::is_symlink(dir / "wave-link"));
    }
}

// A folder that cannot be synced once the voice data took the output's name fails no run: the
// output holds them, and the run says that a crash may still lose them.
TEST(OutputReplacement, FailedFolderSyncIsSaidButTheRunSucceeds) {
    support::TempDir dir;
    support::WriteBytes(dir / "Script.txt", kSilenceScript);
    qelo::platform::FileSeams failingSync;
    failingSync.syncFolder = [](int) {
        errno = EIO;
        return -1;
    };
    const support::SeamsForTest seams(std::move(failingSync));
    const CompileResult result = CompileScriptFile(dir / "Script.txt", dir / "Script.pvx");
    EXPECT_EQ(result.status, CompileOk);
    EXPECT_EQ(result.message, dir / "Script.pvx" +
                                  ": holds the new content, which may not survive a crash: its "
                                  "folder cannot be synced: Input/output error");
    EXPECT_EQ(support::ReadText(dir / "Script.pvx").substr(0, 4), "PVX1");
}

}  // namespace
}  // namespace pakvox
