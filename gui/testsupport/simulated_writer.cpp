#include "gui/testsupport/simulated_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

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
    std::vector<std::string> args = {dist + "/bin/qelwritersim",   "--socket", socket_,  "--chip",
                                     chip.empty() ? "none" : chip, "--save",   chipFile_};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error too: a simulator left behind by a crashed test must not hold the test's
    // pipes, on which the test runner waits.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        error_ = "cannot start " + args[0];
    }
    posix_spawn_file_actions_destroy(&actions);
    // Ready once it listens, however long a loaded machine takes; a simulator that fails to
    // start ends instead.
    while (pid_ > 0 && !fs::exists(socket_)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = args[0] + " ended at start with status " + std::to_string(status);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (error_.empty()) setenv("QELO_HID_SIM", socket_.c_str(), 1);
}

SimulatedWriter::~SimulatedWriter() {
    Stop();
}

bool SimulatedWriter::Ready(std::string& why) const {
    why = error_;
    return error_.empty();
}

bool SimulatedWriter::Stop() {
    unsetenv("QELO_HID_SIM");
    if (pid_ <= 0) return false;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qelo::workbench_testing
