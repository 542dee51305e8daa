#include "platform/testsupport/link_protections.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qelo::support {
namespace {

constexpr char kSymlinks[] = "/proc/sys/fs/protected_symlinks";
constexpr char kRegular[] = "/proc/sys/fs/protected_regular";

std::string ReadSetting(const char* path) {
    std::string value;
    std::ifstream(path) >> value;
    return value;
}

bool WriteSetting(const char* path, const std::string& value) {
    std::ofstream out(path);
    out << value << "\n";
    out.flush();
    return out.good() && ReadSetting(path) == value;
}

// The machine's own values while they are changed, kept where a signal handler can write them
// back: plain characters, written with nothing but write(2).
char savedSymlinks[16];
char savedRegular[16];
const int kStopSignals[] = {SIGINT, SIGTERM, SIGABRT, SIGHUP, SIGQUIT};
struct sigaction previous[sizeof kStopSignals / sizeof kStopSignals[0]];

void RestoreSaved() {
    for (const auto& [path, value] :
         {std::pair{kSymlinks, savedSymlinks}, {kRegular, savedRegular}}) {
        if (!value[0]) continue;
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::write(fd, value, std::strlen(value)) < 0) {
        }
        ::close(fd);
    }
}

void RestoreAndStop(int signal) {
    RestoreSaved();
    savedSymlinks[0] = savedRegular[0] = '\0';
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

StockLinkProtections::StockLinkProtections() {
    const std::string lockPath =
        (std::filesystem::temp_directory_path() / "qelo-link-protections.lock").string();
    // Every user knows the name: only a file of the runner's own that no other user may write,
    // and no link to another, is trusted with the values.
    lock_ = platform::UniqueFd(
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st {};
    if (!lock_ && errno != ELOOP) {
        why_ = lockPath + ": " + std::strerror(errno);
        return;
    }
    if (!lock_ || ::fstat(lock_.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1 || (st.st_mode & 022) != 0) {
        lock_.reset();
        why_ = lockPath + ": is not this user's own lock file";
        return;
    }
    if (::flock(lock_.get(), LOCK_EX) != 0) {
        why_ = lockPath + ": " + std::strerror(errno);
        return;
    }
    // The lock file holds the machine's values while a test has changed them: a test killed
    // before it could put them back (SIGKILL) left them there, and they are the ones to restore.
    char left[64] = {};
    const ssize_t n = ::pread(lock_.get(), left, sizeof left - 1, 0);
    std::istringstream(std::string(left, n > 0 ? static_cast<size_t>(n) : 0)) >> oldSymlinks_ >>
        oldRegular_;
    if (oldSymlinks_.empty() || oldRegular_.empty()) {
        oldSymlinks_ = ReadSetting(kSymlinks);
        oldRegular_ = ReadSetting(kRegular);
    }
    if (oldSymlinks_.empty() || oldRegular_.empty() ||
        oldSymlinks_.size() >= sizeof savedSymlinks || oldRegular_.size() >= sizeof savedRegular) {
        why_ = "the kernel's link protections cannot be read here";
        oldSymlinks_.clear();
        oldRegular_.clear();
        return;
    }
    const std::string saved = oldSymlinks_ + " " + oldRegular_ + "\n";
    if (::ftruncate(lock_.get(), 0) != 0 ||
        ::pwrite(lock_.get(), saved.data(), saved.size(), 0) !=
            static_cast<ssize_t>(saved.size()) ||
        ::fsync(lock_.get()) != 0) {
        why_ = lockPath + ": " + std::strerror(errno);
        oldSymlinks_.clear();
        oldRegular_.clear();
        return;
    }
    std::strcpy(savedSymlinks, oldSymlinks_.c_str());
    std::strcpy(savedRegular, oldRegular_.c_str());
    // A test stopped by a signal or ending the process puts them back on its way out too.
    static const bool atExit = std::atexit(RestoreSaved) == 0;
    (void)atExit;
    struct sigaction action {};
    action.sa_handler = RestoreAndStop;
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        ::sigaction(kStopSignals[i], &action, &previous[i]);
    if (!WriteSetting(kSymlinks, "1") || !WriteSetting(kRegular, "2"))
        why_ = "the kernel's link protections cannot be set here";
}

StockLinkProtections::~StockLinkProtections() {
    if (oldSymlinks_.empty()) return;
    const bool restored =
        WriteSetting(kSymlinks, oldSymlinks_) && WriteSetting(kRegular, oldRegular_);
    savedSymlinks[0] = savedRegular[0] = '\0';
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        ::sigaction(kStopSignals[i], &previous[i], nullptr);
    if (restored && ::ftruncate(lock_.get(), 0) != 0) {
    }
}

bool AsOtherUser(const std::function<bool()>& what, const std::vector<gid_t>& groups) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const bool became = ::setgroups(groups.size(), groups.data()) == 0 &&
                            ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) == 0 &&
                            ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
        ::_exit(became && what() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string MakeSharedFolder() {
    std::string folder = (std::filesystem::temp_directory_path() / "qelo-shared-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return "";
    if (::chmod(folder.c_str(), 01777) != 0) {
        ::rmdir(folder.c_str());
        return "";
    }
    return folder;
}

}  // namespace qelo::support
