// Careless and hostile inputs of a run: files that are no regular files, files far too big and
// names near the file-name limit. Each is refused with one message, quickly and without memory
// growing with the file, or (the long name) simply works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "pakvox/compiler.h"
#include "pakvox/testsupport/programs.h"
#include "pakvox/testsupport/wave_fixture.h"
#include "platform/testsupport/failing_reads.h"
#include "platform/testsupport/special_nodes.h"

namespace pakvox {
namespace {

namespace support = qelo::support;

const char* const kSilenceScript =
    ".Global $Offset = 600h\n.Silence S = 8\n.Section[1] $Groups = S (8000) :0\n";

// A file of size bytes that starts with head and takes no room on the disk beyond it.
void WriteSparse(const std::string& path, const std::vector<uint8_t>& head, off_t size) {
    support::WriteBytes(path, head);
    ASSERT_EQ(::truncate(path.c_str(), size), 0) << path;
}

// The most memory that any child of this test process has held, in MiB.
long ChildrenPeakMiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

TEST(HostileInput, ScriptThatIsNoRegularFileIsRefusedWithoutBlocking) {
    support::TempDir dir;
    std::filesystem::create_directory(dir / "folder.txt");
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* what;
    } cases[] = {
        {"folder.txt", "is a directory"},
        {"fifo.txt", "is a FIFO, not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
    };
    for (const auto& c : cases) {
        const std::string script = c.name[0] == '/' ? c.name : dir / c.name;
        support::ProgramRun run =
            support::RunProgram(support::Pakvox(), {script, dir / "Script.pvx"}, dir.path(), 10000);
        EXPECT_EQ(run.exitCode, CompileScriptUnreadable) << c.name;
        EXPECT_EQ(run.err, script + ": " + c.what + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "Script.pvx"));
    }
}

// The output is written through a rename, which would replace whatever the name holds: a device,
// a FIFO or a folder there is refused with its name, and stays as it was.
TEST(HostileInput, OutputThatIsNoRegularFileIsRefusedAndKept) {
    QELO_WHERE_DEVICE_NODES_CAN_BE_MADE();
    support::TempDir dir;
    support::WriteBytes(dir / "Script.txt", kSilenceScript);
    support::SpecialNodes nodes;
    const std::string output = dir / "node.pvx";
    for (const support::NodeKind& kind : support::kNodeKinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(nodes.Make(output, kind)) << std::strerror(errno);
        support::ProgramRun run =
            support::RunProgram(support::Pakvox(), {dir / "Script.txt", output}, dir.path(), 10000);
        EXPECT_EQ(run.exitCode, CompileOutputFault);
        EXPECT_EQ(run.err, output + ": cannot be written: " + kind.why + "\n");
        EXPECT_TRUE(support::IsNode(output, kind));
    }
}

// A read that fails must fail the run, never pass for the end of the file.
TEST(HostileInput, ReadErrorsFailTheRun) {
    if (!support::ReadsFailHere()) GTEST_SKIP() << "no file here whose reads fail";
    support::TempDir dir;
    const std::string mem = support::kFailingReads;
    support::WriteBytes(dir / "Script.txt", ".Global $Offset = 600h\n.PCM I0001 = \"" + mem +
                                                "\"\n.Section[1] $Groups = I0001 (8000) :1\n");
    const struct {
        std::string script;
        int status;
        std::string message;
    } cases[] = {
        {mem, CompileScriptUnreadable, mem + ": cannot be read: Input/output error\n"},
        {dir / "Script.txt", CompileWaveFault,
         dir / "Script.txt" + ":2: wave file \"" + mem +
             "\" of I0001 cannot be read: Input/output error\n"},
    };
    for (const auto& c : cases) {
        support::ProgramRun run =
            support::RunProgram(support::Pakvox(), {c.script, dir / "Script.pvx"}, dir.path());
        EXPECT_EQ(run.exitCode, c.status) << c.script;
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(std::filesystem::exists(dir / "Script.pvx"));
    }
}

TEST(HostileInput, HugeFilesAreRefusedBeforeTheyAreRead) {
    support::TempDir dir;
    // A script just beyond the bound.
    WriteSparse(dir / "Script.txt", {}, static_cast<off_t>(kMaxScriptBytes) + 1);
    support::ProgramRun script = support::RunProgram(
        support::Pakvox(), {dir / "Script.txt", dir / "Script.pvx"}, dir.path());
    EXPECT_EQ(script.exitCode, CompileScriptFault);
    EXPECT_EQ(script.err, dir / "Script.txt" + ": is longer than a voice script may be (at most " +
                              std::to_string(kMaxScriptBytes) + " bytes)\n");

    // A wave whose data chunk holds nearly 4 GiB of samples.
    constexpr uint32_t kData = 0xFFFFFF00;
    std::vector<uint8_t> head = support::WaveBytes(support::WaveLayout{}, {});
    const auto put32 = [&head](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(4, static_cast<uint32_t>(head.size()) - 8 + kData);
    put32(head.size() - 4, kData);
    WriteSparse(dir / "huge.wav", head, static_cast<off_t>(head.size()) + kData);
    support::WriteBytes(dir / "Script.txt", ".Global $Offset = 600h\n.PCM I0001 = \"" +
                                                dir / "huge.wav" +
                                                "\"\n.Section[1] $Groups = I0001 (8000) :1\n");
    support::ProgramRun wave = support::RunProgram(
        support::Pakvox(), {dir / "Script.txt", dir / "Script.pvx"}, dir.path());
    EXPECT_EQ(wave.exitCode, CompileWaveFault);
    EXPECT_EQ(wave.err, dir / "Script.txt" + ":2: wave file \"" + dir / "huge.wav" +
                            "\" of I0001 is too long for any chip (" + std::to_string(kData) +
                            " samples, at most " + std::to_string(kMaxSamples) + ")\n");
    // Reading the samples first would have taken gigabytes.
    EXPECT_LT(ChildrenPeakMiB(), 256);
    EXPECT_FALSE(std::filesystem::exists(dir / "Script.pvx"));
}

// The temporary file beside the output must not need a longer name than the output's own.
TEST(HostileInput, OutputNameAtTheFileNameLimit) {
    support::TempDir dir;
    support::WriteBytes(dir / "Script.txt", kSilenceScript);
    const std::string name = std::string(NAME_MAX - 4, 'n') + ".pvx";
    support::ProgramRun run =
        support::RunProgram(support::Pakvox(), {dir / "Script.txt", dir / name}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir / name));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

}  // namespace
}  // namespace pakvox
