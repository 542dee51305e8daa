/*
 * Creates pipes, folders and device nodes for tests, and finds out where a device node can be made
 * at all. The attempt is first made in this process; when it fails, the running test is started
 * again under unshare with a marker variable in its environment, and its exit status and printed
 * output become the result. The marker does two jobs: it allows MakeNode to fall back to a bind
 * mount, and it keeps the second run from starting a third.
 */
#include "platform/testsupport/special_nodes.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/spawn.h"
#include "platform/unique_fd.h"

namespace qelo::support {

const NodeKind kPipe{"named pipe", S_IFIFO, "is a FIFO, not a regular file"};
const NodeKind kFolder{"folder", S_IFDIR, "is a directory"};
const NodeKind kDevice{"device node", S_IFCHR, "is a device, not a regular file"};
const std::vector<NodeKind> kNodeKinds = {kPipe, kFolder, kDevice};

namespace {

// Set in the environment of a test run again in a namespace of its own.
constexpr char OwnNamespaceVariable[] = "QELO_TEST_IN_OWN_NAMESPACE";
constexpr char FullDevice[] = "/dev/full";

bool InOwnNamespace() {
    return std::getenv(OwnNamespaceVariable) != nullptr;
}

// Whether this process can make a device node: tried in a scratch folder of its own.
bool DeviceNodesHere(std::string& why) {
    std::string folder = (std::filesystem::temp_directory_path() / "qelo-nodes-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        why = std::string("no scratch folder: ") + std::strerror(errno);
        return false;
    }
    bool made = false;
    {
        // The inner scope ends before the scratch folder is removed, because a device bound over
        // the probe must be unmounted before its file can be deleted. The error text is taken
        // inside it, while errno still belongs to Make.
        SpecialNodes nodes;
        made = nodes.Make(folder + "/probe", kDevice);
        why = made ? "" : std::strerror(errno);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return made;
}

// The running test once more, in a new user and mount namespace: its exit status (or -1) and
// everything it printed, or why it could not be started.
int RunAgainInOwnNamespace(std::string& output) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // readlink adds no terminating null, so the buffer starts zeroed and its last byte is never
    // offered.
    char exe[PATH_MAX] = {};
    if (!test || readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) {
        output = "this test program cannot be found again";
        return -1;
    }
    const std::vector<std::string> args = {
        "unshare",
        "-r",
        "-m",
        "env",
        std::string(OwnNamespaceVariable) + "=1",
        exe,
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        output = std::string("no pipe for its output: ") + std::strerror(errno);
        return -1;
    }
    platform::UniqueFd readEnd(ends[0]);
    platform::UniqueFd writeEnd(ends[1]);
    platform::SpawnOptions options;
    options.searchPath = true;
    options.hideConsole = true;
    options.outputTo = writeEnd.get();
    pid_t pid = -1;
    const int spawned = platform::SpawnProgram(args, options, pid);
    // The parent's copy of the write end must go before the reading starts; while it stays open,
    // read would never report the end of the output.
    writeEnd.reset();
    if (spawned != 0) {
        output = std::string("unshare cannot be started: ") + std::strerror(spawned);
        return -1;
    }
    char chunk[4096];
    ssize_t n;
    // The pipe is drained before the wait below: a child that prints more than the pipe holds
    // would otherwise block, and both processes would wait for each other.
    while ((n = read(readEnd.get(), chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) output.append(chunk, static_cast<size_t>(n));
    return platform::WaitForExitStatus(pid).value_or(-1);
}

}  // namespace

SpecialNodes::~SpecialNodes() {
    // Goes from the newest node to the oldest, so a node made inside a folder made earlier is gone
    // before that folder.
    while (!made_.empty()) {
        const std::string path = made_.back();  // Remove drops it from the list
        Remove(path);
    }
}

// The path is cleared first, so it stands in the list at most once, and what stood there is gone
// even when the new node cannot be made.
bool SpecialNodes::Make(const std::string& path, const NodeKind& kind) {
    Remove(path);
    if (!MakeNode(path, kind)) return false;
    made_.push_back(path);
    return true;
}

bool SpecialNodes::MakeNode(const std::string& path, const NodeKind& kind) {
    switch (kind.type) {
        case S_IFIFO:
            return mkfifo(path.c_str(), 0600) == 0;
        case S_IFDIR:
            return mkdir(path.c_str(), 0700) == 0;
        default:
            break;
    }
    if (mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) return true;
    // Only a refused permission inside the namespace leads to the bind mount; other failures
    // return with the errno of mknod.
    if (errno != EPERM || !InOwnNamespace()) return false;
    // A bind mount needs an existing target, hence the empty file; O_EXCL makes sure it is a new
    // one.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    if (mount(FullDevice, path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        const int err = errno;
        unlink(path.c_str());
        errno = err;
        return false;
    }
    bound_.push_back(path);
    return true;
}

void SpecialNodes::Remove(const std::string& path) {
    const auto bound = std::find(bound_.begin(), bound_.end(), path);
    if (bound != bound_.end()) {
        // Detaching works even while something still holds the device open, where a plain unmount
        // would fail as busy.
        umount2(path.c_str(), MNT_DETACH);
        bound_.erase(bound);
    }
    // The path leaves the list whether or not the deletion below succeeds, which is what lets the
    // destructor's loop end.
    made_.erase(std::remove(made_.begin(), made_.end(), path), made_.end());
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool IsNode(const std::string& path, const NodeKind& kind) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind.type;
}

DeviceNodePlace FindDeviceNodePlace() {
    DeviceNodePlace place;
    std::string why;
    if (DeviceNodesHere(why)) {
        place.where = DeviceNodePlace::Here;
        return place;
    }
    if (InOwnNamespace()) {
        place.why = why + ", not even in a namespace of its own";
        return place;
    }
    std::string output;
    const int status = RunAgainInOwnNamespace(output);
    // The test did not even start there: no namespace of its own can be had.
    if (output.find("[ RUN      ]") == std::string::npos) {
        place.why = why + "; and no namespace of its own: " + output.substr(0, output.find('\n'));
        return place;
    }
    std::printf("run once more in a user and mount namespace of its own, for its device nodes\n");
    place.where = DeviceNodePlace::RanElsewhere;
    place.passed = status == 0;
    // GoogleTest also exits with 0 for a skipped test, so a skip there sets both passed and
    // skipped, and only the printed marker tells it from a real pass.
    place.skipped = output.find("[  SKIPPED ]") != std::string::npos;
    place.output = output;
    return place;
}

}  // namespace qelo::support
