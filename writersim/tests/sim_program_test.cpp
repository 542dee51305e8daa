// qelwritersim as its own program, reached through the host's socket back end as the writer
// tools reach it with QELO_HID_SIM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/testsupport/failing_reads.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/scoped_env.h"
#include "platform/unique_fd.h"
#include "writer/commands/writer_commands.h"
#include "writer/device/monotonic_clock.h"
#include "writer/protocol/sim_link.h"
#include "writer/streams/block_stream.h"
#include "writer/transport/hid_transport.h"
#include "writersim/device/sim_options.h"
#include "writersim/server/placement_lock.h"
#include "writersim/tests/folder_watch.h"
#include "writersim/testsupport/sim_process.h"

namespace qelo::writersim {
namespace {

using namespace qelo::writer;

// A host program of the simulator, as a writer tool is one.
struct SimHost {
    explicit SimHost(const std::string& socketPath)
        : backend(MakeSimSocketBackend(socketPath)),
          transport(*backend),
          commands(transport),
          streams(transport, commands) {}
    // Opens the writer as the tools do and selects the chip, the address counter at 0.
    bool OpenAndSelect(uint8_t chipId) {
        if (!transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false)) return false;
        transport.FlushInput();
        return commands.SelectChip(chipId, 0, false);
    }
    std::unique_ptr<HidBackend> backend;
    HidTransport transport;
    WriterCommands commands;
    BlockStreams streams;
};

TEST(SimProgramTest, HelpAndBadOptions) {
    support::TempDir dir;
    auto run = support::RunProgram(support::DistTool("qelwritersim"), {"--help"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, SimUsage());
    run = support::RunProgram(support::DistTool("qelwritersim"),
                              {"--socket", dir / "s", "--fault", "sync-echo=9"}, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("fault sync-echo=9"), std::string::npos) << run.err;
    run = support::RunProgram(
        support::DistTool("qelwritersim"),
        {"--socket", dir / "s", "--chip", "Qelo21", "--chip-file", dir / "missing.bin"},
        dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "qelwritersim: " + (dir / "missing.bin") +
                           ": the chip content file cannot be opened: No such file or directory\n");
}

// A chip file that cannot be opened or read ends the start, before the simulator listens, and
// nothing is saved. Before, a read that failed was taken for the end of the file: the simulator
// listened with a blank chip and saved it over the save file.
TEST(SimProgramTest, ChipFileThatCannotBeReadEndsTheStartAndSavesNothing) {
    support::TempDir dir;
    const std::string saved = dir / "saved.bin";
    ASSERT_TRUE(support::WriteText(saved, "the chip of an earlier run"));
    const struct {
        std::string file;
        const char* why;
        bool fails;  // whether the case can be set up here
    } cases[] = {
        {dir / "missing.bin", "cannot be opened: No such file or directory", true},
        {support::kFailingReads, "cannot be read: Input/output error", support::ReadsFailHere()},
    };
    bool allSetUp = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        allSetUp = allSetUp && c.fails;
        if (!c.fails) continue;
        const auto run = support::RunProgram(support::DistTool("qelwritersim"),
                                             {"--socket", dir / "w.sock", "--chip", "Qelo10",
                                              "--chip-file", c.file, "--save", saved},
                                             dir.path(), 3000);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "qelwritersim: " + c.file + ": the chip content file " + c.why + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "w.sock"));
        EXPECT_EQ(support::ReadText(saved), "the chip of an earlier run");
    }
    if (!allSetUp) GTEST_SKIP() << "no file here whose reads fail";
}

TEST(SimProgramTest, ServesTheHostAndSavesTheChip) {
    support::TempDir out;
    const std::string saved = out / "chip.bin";
    support::RunningSim running({"--chip", "Qelo21", "--save", saved});
    ASSERT_TRUE(running.Ready());
    const std::string& socketPath = running.socketPath;

    SimHost host(socketPath);
    HidTransport& transport = host.transport;
    WriterCommands& commands = host.commands;
    ASSERT_TRUE(transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    EXPECT_EQ(transport.GetPipeStages(), 64);
    EXPECT_EQ(transport.GetProductString(), "Qelo USB Writer (simulated)");

    // One host at a time.
    // The other host finds the simulator as every tool does, through QELO_HID_SIM.
    setenv("QELO_HID_SIM", socketPath.c_str(), 1);
    HidTransport other(SystemHidBackend());
    EXPECT_FALSE(other.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    EXPECT_EQ(other.HidStatus(), -4);  // listed, but held by the first host

    transport.FlushInput();
    EXPECT_TRUE(commands.SyncTest(false, false));
    int major = 0, minor = 0;
    EXPECT_EQ(commands.GetFirmwareVersion(major, minor), 1);
    ASSERT_TRUE(commands.SelectChip(0x82, 0, false));
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
    int first = 0, last = 4999;
    ASSERT_TRUE(host.streams.ProgramFromMemory(data.data(), first, last));

    // The device keeps its state across the host's close and reopen.
    transport.HidClose();
    ASSERT_TRUE(transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    transport.FlushInput();
    commands.ResetAddress();
    std::vector<uint8_t> back(data.size());
    ASSERT_TRUE(host.streams.ReadToMemory(back.data(), first, last));
    EXPECT_EQ(back, data);
    commands.EndOperation();

    // Into the boot loader and out again: the device restarts and is found again. While it
    // restarts there is no device at all, as its hidraw node is gone.
    commands.EnterBootMode();
    transport.HidClose();
    if (!transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false)) {
        EXPECT_EQ(transport.HidStatus(), 1);  // unless this machine took 200 ms to get here
    }
    transport.HidClose();
    transport.Sleep(1000);
    ASSERT_TRUE(transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    transport.FlushInput();
    EXPECT_EQ(commands.GetFirmwareVersion(major, minor) & BootModeFlag, BootModeFlag);
    commands.LeaveBootMode();
    transport.HidClose();
    transport.Sleep(1000);
    ASSERT_TRUE(transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    transport.HidClose();

    ASSERT_EQ(running.sim.Stop(), 0);
    const auto content = support::ReadText(saved);
    ASSERT_EQ(content.size(), 0x10000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), content.begin(),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
    EXPECT_EQ(static_cast<uint8_t>(content[5000]), 0xFF);
}

// A --save that can never succeed is refused at start, before the simulator listens, so that no
// run's work on the chip is lost at its end; the node stays as it was. Before, each was found
// out only when the simulator ended.
TEST(SimProgramTest, SaveThatCannotSucceedIsRefusedAtStart) {
    namespace fs = std::filesystem;
    support::TempDir dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("w.sock", dir / "to-socket");
    const struct {
        std::string save;
        const char* why;
    } cases[] = {
        {dir / "missing/chip.bin", "No such file or directory"},
        {dir / "folder", "is a directory"},
        {dir / "fifo", "is a FIFO, not a regular file"},
        // The socket, not there yet, takes that name: directly or through a link.
        {dir / "w.sock", "it is the socket"},
        {dir / "to-socket", "it is the socket"},
        {"./w.sock", "it is the socket"},
    };
    for (const auto& c : cases) {
        const auto run = support::RunProgram(
            support::DistTool("qelwritersim"),
            {"--socket", dir / "w.sock", "--chip", "Qelo10", "--save", c.save}, dir.path(), 3000);
        EXPECT_EQ(run.exitCode, 1) << c.save;
        EXPECT_EQ(run.out, "") << c.save;
        EXPECT_EQ(run.err,
                  "qelwritersim: " + c.save + ": cannot save the chip content: " + c.why + "\n");
        EXPECT_FALSE(fs::exists(dir / "w.sock")) << c.save;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The chip kept between runs (--chip-file X --save X) survives a save that fails: the content
// goes to a new file that replaces X only once it is whole. A file-size limit, with SIGXFSZ
// ignored, stands in for a full disk. Before, X was truncated and lost.
TEST(SimProgramTest, FailedSaveKeepsTheSavedChip) {
    support::TempDir dir;
    const std::string limited = "trap '' XFSZ; exec prlimit --fsize=4096 \"$@\"";
    if (support::RunProgram("/bin/sh", {"-c", limited, "sh", "true"}, dir.path()).exitCode != 0)
        GTEST_SKIP() << "no file-size limit can be set here";
    const std::string kept = dir / "kept.bin";
    support::TempDir state;
    const support::ScopedEnv stateVariable("XDG_STATE_HOME", state.path().c_str());
    std::string content(0x8000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 253);
    ASSERT_TRUE(support::WriteText(kept, content));
    support::SimProcess sim(
        {"--socket", dir / "w.sock", "--chip", "Qelo10", "--chip-file", kept, "--save", kept},
        {"/bin/sh", "-c", limited, "sh"});
    ASSERT_TRUE(sim.WaitForSocket(dir / "w.sock"));
    EXPECT_EQ(sim.Stop(), 1);
    // The limit holds for the file of the user's own that would keep the content too.
    const std::string keptFolder = state / "qelwritersim";
    EXPECT_EQ(sim.OutputToTheEnd(),
              "qelwritersim: listening on " + (dir / "w.sock") + "\nqelwritersim: " + kept +
                  ": cannot save the chip content: File too large\nqelwritersim: the chip "
                  "content cannot be kept either: " +
                  keptFolder + ": File too large\n");
    EXPECT_TRUE(support::ReadText(kept) == content);
    EXPECT_TRUE(std::filesystem::is_empty(keptFolder));
    // Nothing of the failed save is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A save that fails at the stop, though it was possible at the start (here a folder took the
// save's name meanwhile, which blocks root too), loses nothing: the content goes to a new file of
// the user's own, in the state folder, which the simulator names. Before, the chip was lost.
TEST(SimProgramTest, SaveThatFailsAtTheStopKeepsTheChipInAFileOfTheUsersOwn) {
    namespace fs = std::filesystem;
    support::TempDir dir;
    support::TempDir state;
    const support::ScopedEnv stateVariable("XDG_STATE_HOME", state.path().c_str());
    const std::string start = dir / "start.bin";
    const std::string save = dir / "chip.bin";
    std::string content(0x8000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
    ASSERT_TRUE(support::WriteText(start, content));
    support::SimProcess sim(
        {"--socket", dir / "w.sock", "--chip", "Qelo10", "--chip-file", start, "--save", save});
    ASSERT_TRUE(sim.WaitForSocket(dir / "w.sock"));
    fs::create_directory(save);
    EXPECT_EQ(sim.Stop(), 1);
    const std::string out = sim.OutputToTheEnd();
    const std::string failed = "qelwritersim: " + save + ": cannot save the chip content: ";
    const std::string keptIn = "\nqelwritersim: the chip content is kept in ";
    const size_t failedAt = out.find(failed);
    const size_t keptAt = out.find(keptIn);
    ASSERT_NE(failedAt, std::string::npos) << out;
    ASSERT_NE(keptAt, std::string::npos) << out;
    EXPECT_EQ(out.substr(0, failedAt), "qelwritersim: listening on " + (dir / "w.sock") + "\n");
    // One line of reason between the two.
    EXPECT_EQ(out.find('\n', failedAt), keptAt) << out;
    ASSERT_TRUE(support::EndsWith(out, "\n")) << out;
    const std::string kept =
        out.substr(keptAt + keptIn.size(), out.size() - 1 - keptAt - keptIn.size());
    EXPECT_EQ(fs::path(kept).parent_path(), fs::path(state / "qelwritersim"));
    EXPECT_TRUE(support::ReadText(kept) == content);
    struct stat st {};
    ASSERT_EQ(lstat(kept.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_TRUE(fs::is_directory(save));
}

// A stop while the start waits for another simulator that puts its socket into the same folder
// (its lock held here) ends the start at once: no socket, and the chip saved as every stop saves
// it. Before, the stop went unheeded until the wait's limit, 30 s, and the start then failed.
TEST(SimProgramTest, StopWhileTheStartWaitsForItsTurnEndsIt) {
    namespace fs = std::filesystem;
    support::TempDir dir;
    const PlacementLock held(dir.path(), 1000);
    ASSERT_TRUE(held.locked()) << held.error();
    const std::string save = dir / "chip.bin";
    const std::string socketPath = dir / "w.sock";
    support::SimProcess sim(
        {"--socket", socketPath, "--chip", "Qelo10", "--save", save, "--verbose"});
    const std::string waits = "qelwritersim: " + socketPath +
                              ": waits while another simulator puts its socket into the same "
                              "folder\n";
    ASSERT_EQ(sim.Output(waits), waits);
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(sim.OutputToTheEnd(), waits);
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath)));
    EXPECT_TRUE(support::ReadText(save) == std::string(0x8000, '\xFF'));
}

// A stop that comes as soon as the socket is there ends the simulator as every stop does: the
// chip is saved and the socket goes. The stop here follows the socket's creation at once, as the
// folder's watch tells of it. Before, the stop could come before the simulator took the signal
// over, and killed it: nothing saved, and a stale socket left behind.
TEST(SimProgramTest, StopAsSoonAsTheSocketIsThereSavesTheChip) {
    namespace fs = std::filesystem;
    support::TempDir dir;
    const std::string socketPath = dir / "w.sock";
    const std::string saved = dir / "chip.bin";
    FolderWatch watch(dir.path());
    if (!watch.error().empty()) GTEST_SKIP() << "no watch on a folder here: " << watch.error();
    // The moment is short: it is met in some of the starts.
    for (int start = 0; start < 30; ++start) {
        SCOPED_TRACE(start);
        fs::remove(saved);
        support::SimProcess sim({"--socket", socketPath, "--chip", "Qelo10", "--save", saved});
        ASSERT_TRUE(watch.WaitFor("w.sock", support::SimStartLimitMs));
        ASSERT_EQ(sim.Stop(), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath)));
        EXPECT_EQ(support::ReadText(saved), std::string(0x8000, '\xFF'));
    }
}

// A save through a symbolic link replaces the file it leads to, even one not there yet; the
// link stays a link.
TEST(SimProgramTest, SaveThroughASymbolicLinkWritesItsTarget) {
    namespace fs = std::filesystem;
    support::TempDir dir;
    fs::create_directory(dir / "store");
    ASSERT_TRUE(support::WriteText(dir / "store/old.bin", "old"));
    fs::create_symlink("store/old.bin", dir / "old.link");
    fs::create_symlink("store/new.bin", dir / "new.link");  // dangling
    for (const char* link : {"old.link", "new.link"}) {
        SCOPED_TRACE(link);
        support::RunningSim running({"--chip", "Qelo10", "--save", dir / link});
        ASSERT_TRUE(running.Ready());
        ASSERT_EQ(running.sim.Stop(), 0);
        EXPECT_TRUE(fs::is_symlink(dir / link));
        EXPECT_EQ(support::ReadText(dir / link), std::string(0x8000, '\xFF'));
    }
}

TEST(SimProgramTest, UnpluggedDeviceEndsTheStream) {
    support::RunningSim running({"--chip", "Qelo3k42", "--fault", "disconnect=80"});
    ASSERT_TRUE(running.Ready());
    const std::string& socketPath = running.socketPath;
    SimHost host(socketPath);
    ASSERT_TRUE(host.OpenAndSelect(0xF3));
    std::vector<uint8_t> buffer(10000);
    int first = 0, last = 9999;
    EXPECT_FALSE(host.streams.ReadToMemory(buffer.data(), first, last));
    // Whether a write or a read met the unplugging first, the device now reads as vanished.
    Payload p{};
    for (int i = 0; i < 100 && host.transport.ReadReport(p.data(), 100) != 0; ++i) {
    }
    EXPECT_EQ(host.transport.LastReadStatus(), ReadStatus::Disconnected);
    EXPECT_FALSE(host.transport.WriteReport(p.data()));
    host.transport.HidClose();
    EXPECT_FALSE(host.transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    EXPECT_EQ(host.transport.HidStatus(), 1);  // no device listed, as with hidraw
}

// The faults of the failure paths reach a host of the program as they reach one in-process.
TEST(SimProgramTest, FaultsOfTheFailurePaths) {
    {
        support::RunningSim running({"--fault", "silent"});
        ASSERT_TRUE(running.Ready());
        SimHost host(running.socketPath);
        // Found; one stage asked, so that no probe waits for its reply.
        ASSERT_TRUE(host.transport.HidOpen(WriterVendorId, WriterProductId, 64, 1, false));
        Payload p{};
        p[PayloadOp] = OpGetVersion;
        ASSERT_TRUE(host.transport.WriteReport(p.data()));
        EXPECT_EQ(host.transport.ReadReport(p.data(), 300), 0);
    }
    {
        support::RunningSim running({"--fault", "stay-away=1"});
        ASSERT_TRUE(running.Ready());
        SimHost host(running.socketPath);
        ASSERT_TRUE(host.transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
        host.commands.EnterBootMode();
        host.transport.HidClose();
        host.transport.Sleep(1000);
        EXPECT_FALSE(host.transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
        EXPECT_EQ(host.transport.HidStatus(), 1);  // no device listed
    }
    {
        support::RunningSim running({"--chip", "Qelo3k10", "--osc", "38=500,60=1000", "--fault",
                                     "measure-fail=40", "--fault", "sync-test=1"});
        ASSERT_TRUE(running.Ready());
        SimHost host(running.socketPath);
        ASSERT_TRUE(host.transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
        host.transport.FlushInput();
        EXPECT_FALSE(host.commands.SyncTest(false, false));
        EXPECT_TRUE(host.commands.SyncTest(false, false));
        ASSERT_TRUE(host.commands.SelectChip(0xF1, 0, false));
        EXPECT_EQ(host.commands.MeasureFrequency(38), 7054000);
        EXPECT_EQ(host.commands.MeasureFrequency(40), 0);
    }
}

TEST(SimProgramTest, NoSimulatorBehindTheSocketIsNoDevice) {
    support::TempDir dir;
    std::string socketPath;
    {
        support::RunningSim running({});
        ASSERT_TRUE(running.Ready());
        socketPath = dir / "writer.sock";
        ASSERT_EQ(rename(running.socketPath.c_str(), socketPath.c_str()), 0);
        EXPECT_EQ(running.sim.Stop(), 0);
    }
    SimHost host(socketPath);  // the socket file is left, with nobody listening
    EXPECT_FALSE(host.transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    EXPECT_EQ(host.transport.HidStatus(), 1);
}

// One simulator per socket: a second one on a socket that a simulator serves is refused and
// leaves it alone; a stale socket is replaced; a simulator that ends removes only its own socket.
TEST(SimProgramTest, OneSimulatorPerSocket) {
    support::RunningSim first({"--chip", "Qelo10"});
    ASSERT_TRUE(first.Ready());
    const auto second = support::RunProgram(support::DistTool("qelwritersim"),
                                            {"--socket", first.socketPath}, first.dir.path(), 3000);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find(first.socketPath + ": already in use"), std::string::npos)
        << second.err;
    SimHost host(first.socketPath);
    EXPECT_TRUE(host.OpenAndSelect(0x81));  // the first one still serves its socket
    host.transport.HidClose();

    // The first one's socket file is moved away and a third simulator takes the path: when the
    // first ends, the third keeps its socket.
    const std::string moved = first.dir / "moved.sock";
    ASSERT_EQ(rename(first.socketPath.c_str(), moved.c_str()), 0);
    support::SimProcess third({"--socket", first.socketPath, "--chip", "Qelo21"});
    ASSERT_TRUE(third.WaitForSocket(first.socketPath));
    EXPECT_EQ(first.sim.Stop(), 0);
    EXPECT_TRUE(host.OpenAndSelect(0x82));
    host.transport.HidClose();

    // A socket file that nobody answers on any more is stale and replaced.
    EXPECT_EQ(third.Stop(), 0);
    EXPECT_EQ(rename(moved.c_str(), first.socketPath.c_str()), 0);
    support::SimProcess fourth({"--socket", first.socketPath, "--chip", "Qelo10"});
    ASSERT_TRUE(fourth.WaitForSocket(first.socketPath));
    EXPECT_TRUE(host.OpenAndSelect(0x81));
}

// The simulator makes its socket under a name of its own: what stands beside the socket, under
// whatever name, is no business of it. Before, a user's file "w.sock~" was deleted, and a folder
// of that name failed the start as a socket in use.
TEST(SimProgramTest, FilesBesideTheSocketAreLeftAlone) {
    namespace fs = std::filesystem;
    support::TempDir dir;
    const std::string socketPath = dir / "w.sock";
    const std::string beside = socketPath + "~";
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a file");
        if (folder)
            fs::create_directory(beside);
        else
            ASSERT_TRUE(support::WriteText(beside, "the user's notes"));
        {
            support::SimProcess sim({"--socket", socketPath, "--chip", "Qelo10"});
            ASSERT_TRUE(sim.WaitForSocket(socketPath));
            SimHost host(socketPath);
            EXPECT_TRUE(host.OpenAndSelect(0x81));
            host.transport.HidClose();
            EXPECT_EQ(sim.Stop(), 0);
        }
        if (folder)
            EXPECT_TRUE(fs::is_directory(beside));
        else
            EXPECT_EQ(support::ReadText(beside), "the user's notes");
        EXPECT_FALSE(fs::exists(socketPath));
        // Nothing of the simulator's own is left either.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
        fs::remove_all(beside);
    }
}

sockaddr_un SocketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path));
    return address;
}

// A socket file left by a simulator that was killed: bound once, then closed.
void MakeStaleSocket(const std::string& path) {
    const sockaddr_un address = SocketAddress(path);
    const platform::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    ASSERT_EQ(bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
}

// Whether a simulator answers on the socket at path.
bool Answers(const std::string& path) {
    const sockaddr_un address = SocketAddress(path);
    const platform::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    SimHello hello{};
    return connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           recv(fd.get(), &hello, sizeof hello, 0) == static_cast<ssize_t>(sizeof hello);
}

// Simulators started at the same moment on one stale socket: exactly one replaces it and listens,
// the others say that the socket is in use. Before, now and then two listened (one of them
// unreachable) or none did.
TEST(SimProgramTest, SimulatorsStartedTogetherOnAStaleSocketListenOnce) {
    support::TempDir dir;
    const std::string socketPath = dir / "w.sock";
    const std::string listening = "listening on " + socketPath + "\n";
    const std::string inUse = socketPath + ": already in use by a running writer simulator\n";
    constexpr int Trials = 40;
    constexpr int AtOnce = 4;
    MakeStaleSocket(socketPath);
    // Each trial ends with its listener killed, which leaves the socket stale for the next.
    for (int trial = 0; trial < Trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::vector<std::unique_ptr<support::SimProcess>> sims;
        for (int i = 0; i < AtOnce; ++i)
            sims.push_back(std::make_unique<support::SimProcess>(
                std::vector<std::string>{"--socket", socketPath, "--chip", "Qelo10"}));
        int listeners = 0;
        for (auto& sim : sims) {
            const std::string out = sim->Output("\n");
            if (out == "qelwritersim: " + listening) {
                ++listeners;
                continue;
            }
            EXPECT_EQ(out, "qelwritersim: " + inUse);
            if (out == "qelwritersim: " + inUse) {
                EXPECT_EQ(sim->Wait(), 1);
            }
        }
        ASSERT_EQ(listeners, 1);
        EXPECT_TRUE(Answers(socketPath));
    }
}

// Whoever may read a folder may lock it; the simulators' lock is a file of their user's own, so a
// lock on the folder holds no start. Before, it held every start for 5 s, which then failed.
TEST(SimProgramTest, LockOnTheSocketsFolderHoldsNoStart) {
    support::TempDir dir;
    const platform::UniqueFd folder(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(flock(folder.get(), LOCK_EX), 0) << std::strerror(errno);
    support::SimProcess sim({"--socket", dir / "w.sock"});
    EXPECT_EQ(sim.Output("\n"), "qelwritersim: listening on " + (dir / "w.sock") + "\n");
    EXPECT_EQ(sim.Stop(), 0);
}

// The command that runs a program as a user without privileges: none when this process has
// none, setpriv to nobody when it is root; nothing when no such user can run the simulator here.
std::optional<std::vector<std::string>> UnprivilegedLauncher() {
    if (geteuid() != 0) return std::vector<std::string>{};
    const std::vector<std::string> nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups"};
    std::vector<std::string> probe(nobody.begin() + 1, nobody.end());
    probe.insert(probe.end(), {support::DistTool("qelwritersim"), "--help"});
    const support::TempDir dir;
    if (support::RunProgram(nobody[0], probe, dir.path()).exitCode != 0) return std::nullopt;
    return nobody;
}

// A folder that the user may write and search but not read takes the socket, as it takes any
// file the user makes there: the simulator asks no more of it than bind() does. Root may read any
// folder, so the simulator then runs as another user. Before, it failed to start there.
TEST(SimProgramTest, FolderTheUserMayWriteButNotReadTakesTheSocket) {
    const auto launcher = UnprivilegedLauncher();
    if (!launcher) GTEST_SKIP() << "the simulator cannot be run as an unprivileged user here";
    support::TempDir dir;
    const std::string drop = dir / "drop";
    ASSERT_EQ(mkdir(drop.c_str(), 0700), 0);
    // Root's folders let the other user in as one of the others.
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(drop.c_str(), launcher->empty() ? 0300 : 0333), 0);
    // The other user's runtime folder, for its lock: this process's is no folder of theirs.
    std::vector<std::string> command = *launcher;
    if (!command.empty()) {
        const std::string runtime = dir / "runtime";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0) << std::strerror(errno);
        command.insert(command.end(), {"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime});
    }
    const std::string socketPath = drop + "/w.sock";
    support::SimProcess sim({"--socket", socketPath, "--chip", "Qelo10"}, command);
    EXPECT_EQ(sim.Output("\n"), "qelwritersim: listening on " + socketPath + "\n");
    if (sim.WaitForSocket(socketPath, 0)) {
        SimHost host(socketPath);
        EXPECT_TRUE(host.OpenAndSelect(0x81));
        host.transport.HidClose();
    }
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    chmod(drop.c_str(), 0700);  // so that the folder can be removed
}

// `make run` started while an earlier one still runs: the earlier run's writer keeps its socket
// and serves on, and the second run stops before it starts a workbench. The installation of the
// runs is this build's, with a workbench that only notes that it was started.
TEST(SimProgramTest, SampleRunStartedTwiceLeavesTheFirstWriterAlone) {
    namespace fs = std::filesystem;
    const support::TempDir build;
    const fs::path realBuild =
        fs::path(support::DistTool("qelwritersim")).parent_path() / ".." / "..";
    fs::create_directories(build / "imagetools");
    fs::create_directories(build / "dist/temp");
    fs::create_symlink(fs::canonical(realBuild / "imagetools/qelo_make_sample"),
                       build / "imagetools/qelo_make_sample");
    fs::create_directory_symlink(fs::canonical(realBuild / "dist/bin"), build / "dist/bin");
    ASSERT_TRUE(
        support::WriteText(build / "dist/Qelo_Sound",
                           "#!/bin/sh\necho \"$QELO_HID_SIM\" > \"$(dirname \"$0\")/started\"\n"));
    fs::permissions(build / "dist/Qelo_Sound", fs::perms::owner_all);
    setenv("DISPLAY", ":0", 1);  // past the script's check for a desktop
    const std::string socketPath = fs::canonical(build / "dist/temp").string() + "/writer.sock";
    const auto runSample = [&] {
        return support::RunProgram("/bin/bash",
                                   {QELO_SOURCE_DIR "/scripts/run-sample.sh", build.path()},
                                   build.path(), 30000);
    };

    support::SimProcess first({"--socket", socketPath, "--chip", "Qelo10"});
    ASSERT_TRUE(first.WaitForSocket(socketPath));
    const auto second = runSample();
    EXPECT_EQ(second.exitCode, 1) << second.out << second.err;
    EXPECT_NE(second.err.find("already in use"), std::string::npos) << second.err;
    EXPECT_FALSE(fs::exists(build / "dist/started"));
    SimHost host(socketPath);
    EXPECT_TRUE(host.OpenAndSelect(0x81));  // the first writer, with its chip
    host.transport.HidClose();

    // Once the first has ended, a run starts its own writer and the workbench.
    EXPECT_EQ(first.Stop(), 0);
    const auto third = runSample();
    EXPECT_EQ(third.exitCode, 0) << third.out << third.err;
    EXPECT_EQ(support::ReadText(build / "dist/started"), socketPath + "\n");
}

// A reply lost during the negotiation costs one trial; the input ring holds what a HID driver
// would hold, so that a host that stops reading gets no more than its ring.
TEST(SimProgramTest, LostProbeReplyAndAFullRing) {
    support::RunningSim running({"--chip", "Qelo10", "--fault", "drop-reply=3"});
    ASSERT_TRUE(running.Ready());
    const std::string& socketPath = running.socketPath;
    SimHost host(socketPath);
    ASSERT_TRUE(host.transport.HidOpen(WriterVendorId, WriterProductId, 64, 0, false));
    EXPECT_EQ(host.transport.GetPipeStages(), 32);
    host.transport.FlushInput();
    EXPECT_TRUE(host.commands.SyncTest(false, false));

    // A host that stops reading neither blocks the simulator nor gets more than its ring.
    Payload p{};
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(host.transport.WriteReport(p.data()));
    host.transport.Sleep(200);
    int replies = 0;
    while (host.transport.ReadReport(p.data(), 100) != 0) ++replies;
    EXPECT_EQ(replies, 64);
    EXPECT_EQ(running.sim.Stop(), 0);
}

TEST(SimProgramTest, PacedLinkTakesAMillisecondPerReport) {
    support::RunningSim running({"--chip", "Qelo10", "--paced"});
    ASSERT_TRUE(running.Ready());
    const std::string& socketPath = running.socketPath;
    SimHost host(socketPath);
    ASSERT_TRUE(host.OpenAndSelect(0x81));
    std::vector<uint8_t> buffer(200 * ChunkSize);
    int first = 0, last = static_cast<int>(buffer.size()) - 1;
    const int64_t start = MonotonicMs();
    ASSERT_TRUE(host.streams.ReadToMemory(buffer.data(), first, last));
    // 201 reports, one per millisecond at best; the first may take a frame that began just
    // before the clock was read, so the bound leaves room for the clock's own granularity.
    // Unpaced, the same read takes a few milliseconds.
    EXPECT_GE(MonotonicMs() - start, 190);
}

}  // namespace
}  // namespace qelo::writersim
