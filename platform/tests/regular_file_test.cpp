#include "platform/regular_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/scratch_folder.h"
#include "platform/testsupport/special_nodes.h"

namespace qelo::platform {
namespace {

using RegularFileTest = ScratchFolderTest;

// Outputs: a node that is no regular file is refused at once and left as it was; a new or
// existing regular file is created or emptied.
TEST_F(RegularFileTest, OutputsRefuseWhatIsNoRegularFile) {
    const int out = O_WRONLY | O_CREAT | O_TRUNC;
    const std::string fifo = dir_ + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RegularFile f = RegularFile::Open(fifo, out);
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.error(), "is a FIFO, not a regular file");
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    RegularFile d = RegularFile::Open(dir_, out);
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.error(), "is a directory");

    const std::string file = dir_ + "/out.bin";
    { std::ofstream(file) << "old content"; }
    RegularFile r = RegularFile::Open(file, out, 0600);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);

    RegularFile created = RegularFile::Open(dir_ + "/new.bin", out, 0600);
    ASSERT_TRUE(created.ok()) << created.error();
    ASSERT_EQ(::stat((dir_ + "/new.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The ways the tools open their files: inputs, images opened for update, outputs, logs and new
// images.
constexpr int kOutput = O_WRONLY | O_CREAT | O_TRUNC;
constexpr int kModes[] = {O_RDONLY, O_RDWR, kOutput, O_WRONLY | O_CREAT | O_APPEND,
                          O_RDWR | O_CREAT | O_TRUNC};

// A program waiting to read from a FIFO takes the close of any writer that came as the end of
// its data. The test's own reader sees a hang-up once a writer has come and gone.
TEST_F(RegularFileTest, FifoWithAReaderWaitingSeesNoWriter) {
    const std::string fifo = dir_ + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    for (const int mode : kModes) {
        RegularFile f = RegularFile::Open(fifo, mode);
        EXPECT_EQ(f.error(), "is a FIFO, not a regular file") << "mode " << mode;
        pollfd p{reader, POLLIN, 0};
        ASSERT_GE(::poll(&p, 1, 0), 0);
        EXPECT_EQ(p.revents, 0) << "mode " << mode << ": a writer opened the FIFO";
    }
    ::close(reader);
}

// A process that waits in its open of a FIFO for a reader. Told to stop, it learns from its open
// whether a reader came meanwhile: one that came lets the open go on; without one it is
// interrupted.
class WaitingWriter {
  public:
    explicit WaitingWriter(const std::string& fifo) : pid_(::fork()) {
        if (pid_ != 0) return;
        struct sigaction stop {};
        stop.sa_handler = [](int) {};
        ::sigaction(SIGUSR1, &stop, nullptr);
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ::_exit(fd < 0 && errno == EINTR ? 0 : 1);
    }
    ~WaitingWriter() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool Started() const { return pid_ > 0 && std::ifstream("/proc/self/syscall").good(); }
    // Whether it sits in its open.
    bool InOpen() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
        long number = -1;
        return in >> number && number == SYS_openat;
    }
    // Stops it: true when no reader let its open go on.
    bool StopStillWaiting() {
        int status = 0;
        ::kill(pid_, SIGUSR1);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

  private:
    pid_t pid_;
};

// A program waiting to write into a FIFO is let go by any reader, and dies of SIGPIPE when that
// reader has gone again.
TEST_F(RegularFileTest, FifoWithAWriterWaitingIsNotOpened) {
    const std::string fifo = dir_ + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const int mode : kModes) {
        WaitingWriter writer(fifo);
        if (!writer.Started()) GTEST_SKIP() << "no process to watch in /proc";
        // The writer gets there on its own; the deadline only turns a fault into a failure.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!writer.InOpen()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::yield();
        }
        EXPECT_EQ(RegularFile::Open(fifo, mode).error(), "is a FIFO, not a regular file");
        EXPECT_TRUE(writer.StopStillWaiting()) << "mode " << mode << ": the writer was let go";
    }
}

// A misc device minor that no driver has taken: its node exists, but opening it fails.
unsigned UnusedMiscMinor() {
    std::set<unsigned> used;
    std::ifstream misc("/proc/misc");
    for (std::string line; std::getline(misc, line);) used.insert(std::stoul(line));
    unsigned minor = 250;
    while (used.count(minor)) --minor;
    return minor;
}

// Opening a device may act (a serial line, a tape), or fail: either way it is named as a device,
// and never opened, which a node without a driver shows (its open would fail otherwise). That node
// needs mknod itself, which a namespace of the test's own does not allow.
TEST_F(RegularFileTest, DeviceNodesAreRefusedAsDevices) {
    QELO_WHERE_DEVICE_NODES_CAN_BE_MADE();
    support::SpecialNodes nodes;
    std::vector<std::string> made = {dir_ + "/device"};
    ASSERT_TRUE(nodes.Make(made.back(), support::kDevice)) << std::strerror(errno);
    const std::string driverless = dir_ + "/driverless";
    if (::mknod(driverless.c_str(), S_IFCHR | 0666, ::makedev(10, UnusedMiscMinor())) == 0)
        made.push_back(driverless);
    for (const std::string& node : made)
        for (const int mode : kModes)
            EXPECT_EQ(RegularFile::Open(node, mode).error(), "is a device, not a regular file")
                << node << ", mode " << mode;
}

// A caller that asks for a new file gets one or a refusal: an existing file is neither opened nor
// emptied.
TEST_F(RegularFileTest, ExclusiveCreationIsKept) {
    const std::string file = dir_ + "/old.bin";
    { std::ofstream(file) << "old content"; }
    RegularFile f = RegularFile::Open(file, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC);
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.error(), "cannot be opened: File exists");
    std::string bytes;
    ASSERT_TRUE(RegularFile::Open(file, O_RDONLY).ReadAll(bytes));
    EXPECT_EQ(bytes, "old content");
    EXPECT_TRUE(RegularFile::Open(dir_ + "/new.bin", O_WRONLY | O_CREAT | O_EXCL).ok());
}

// Symbolic links to regular files work as every input and output; an output through a dangling
// link makes the link's target.
TEST_F(RegularFileTest, SymbolicLinksAreFollowed) {
    ASSERT_EQ(::mkdir((dir_ + "/store").c_str(), 0700), 0);
    { std::ofstream(dir_ + "/store/real.bin") << "old content"; }
    ASSERT_EQ(::symlink("store/real.bin", (dir_ + "/link.bin").c_str()), 0);
    std::string bytes;
    ASSERT_TRUE(RegularFile::Open(dir_ + "/link.bin", O_RDONLY).ReadAll(bytes));
    EXPECT_EQ(bytes, "old content");
    RegularFile out = RegularFile::Open(dir_ + "/link.bin", kOutput);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out.size(), 0);

    ASSERT_EQ(::symlink("store/new.bin", (dir_ + "/dangling.bin").c_str()), 0);
    ASSERT_EQ(::symlink("dangling.bin", (dir_ + "/chain.bin").c_str()), 0);
    RegularFile created = RegularFile::Open(dir_ + "/chain.bin", kOutput, 0600);
    ASSERT_TRUE(created.ok()) << created.error();
    struct stat st {};
    ASSERT_EQ(::lstat((dir_ + "/store/new.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(::lstat((dir_ + "/dangling.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    ASSERT_EQ(::symlink("loop.bin", (dir_ + "/loop.bin").c_str()), 0);
    EXPECT_EQ(RegularFile::Open(dir_ + "/loop.bin", kOutput).error(),
              "cannot be opened: Too many levels of symbolic links");
}

}  // namespace
}  // namespace qelo::platform
