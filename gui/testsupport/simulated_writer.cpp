#include "gui/testsupport/simulated_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/spawn.h"

namespace qelo::workbench_testing {

namespace fs = std::filesystem;

void LinkInstallation(const std::string& dist, const std::string& folder) {
    fs::create_directories(folder + "temp");
    // The start-up checks have their own tests; here the main window opens at once.
    std::ifstream in(fs::path(dist) / "setup.ini", std::ios::binary);
    std::string setup((std::istreambuf_iterator<char>(in)), {});
    const auto at = setup.find("SysChk=1");
    if (at != std::string::npos) setup.replace(at, 8, "SysChk=0");
    std::ofstream(folder + "setup.ini", std::ios::binary) << setup;
    fs::create_directory_symlink(fs::path(dist) / "Language", folder + "Language");
    FillBinFolder(dist, folder);
}

void FillBinFolder(const std::string& dist, const std::string& folder) {
    fs::create_directories(folder + "bin");
    for (const auto& entry : fs::directory_iterator(fs::path(dist) / "bin")) {
        const std::string to = folder + "bin/" + entry.path().filename().string();
        // The linker opens the program templates for writing too, and the build's installation
        // may be another user's: the mode folders are copies of the test's own.
        if (entry.is_directory())
            fs::copy(entry.path(), to, fs::copy_options::recursive);
        else
            fs::create_symlink(entry.path(), to);
    }
}

SimulatedWriter::SimulatedWriter(const std::string& dist, const std::string& folder,
                                 const std::string& chip, const std::vector<std::string>& options)
    : socket_(folder + "writer.sock"), chipFile_(folder + "chip.bin") {
    // A socket's path has room for fewer characters than a test's folder may take (a long
    // TMPDIR): such a socket goes to a short folder of its own.
    if (socket_.size() >= sizeof(sockaddr_un::sun_path)) {
        std::string shortFolder = "/tmp/qelo-sim-XXXXXX";
        if (!mkdtemp(shortFolder.data())) {
            error_ = "no folder for the simulator's socket: " + std::string(std::strerror(errno));
            return;
        }
        socketFolder_ = shortFolder;
        socket_ = shortFolder + "/writer.sock";
    }
    std::vector<std::string> args = {dist + "/bin/qelwritersim",   "--socket", socket_,  "--chip",
                                     chip.empty() ? "none" : chip, "--save",   chipFile_};
    args.insert(args.end(), options.begin(), options.end());
    // Its output goes into a pipe of our own, not the test runner's, which a simulator left
    // behind by a crashed test would hold. The pipe tells when it listens, or why it ended.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = "no pipe for the simulator: " + std::string(std::strerror(errno));
        return;
    }
    output_.reset(out[0]);
    const platform::UniqueFd writeEnd(out[1]);
    platform::SpawnOptions spawn;
    spawn.hideConsole = true;
    spawn.outputTo = writeEnd.get();
    if (const int e = platform::SpawnProgram(args, spawn, pid_)) {
        pid_ = -1;
        error_ = "cannot start " + args[0] + ": " + std::strerror(e);
        return;
    }
    const std::string listening = "listening on " + socket_;
    std::string said;
    char chunk[512];
    while (said.find(listening) == std::string::npos) {
        const ssize_t n = read(output_.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Stop();
            error_ = args[0] + " ended at start: " + said;
            return;
        }
        said.append(chunk, static_cast<size_t>(n));
    }
    setenv("QELO_HID_SIM", socket_.c_str(), 1);
}

SimulatedWriter::~SimulatedWriter() {
    Stop();
    if (!socketFolder_.empty()) {
        std::error_code ignored;
        fs::remove_all(socketFolder_, ignored);
    }
}

bool SimulatedWriter::Ready(std::string& why) const {
    why = error_;
    return error_.empty();
}

bool SimulatedWriter::Stop() {
    unsetenv("QELO_HID_SIM");
    if (pid_ <= 0) return false;
    kill(pid_, SIGTERM);
    const std::optional<int> status = platform::WaitForExitStatus(pid_);
    pid_ = -1;
    return status == 0;
}

}  // namespace qelo::workbench_testing
