#include "platform/testsupport/link_protections.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qelo::testsupport {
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

}  // namespace

StockLinkProtections::StockLinkProtections() {
    const std::string lockPath =
        (std::filesystem::temp_directory_path() / "qelo-link-protections.lock").string();
    lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
        why_ = lockPath + ": " + std::strerror(errno);
        return;
    }
    oldSymlinks_ = ReadSetting(kSymlinks);
    oldRegular_ = ReadSetting(kRegular);
    if (oldSymlinks_.empty() || oldRegular_.empty() || !WriteSetting(kSymlinks, "1") ||
        !WriteSetting(kRegular, "2"))
        why_ = "the kernel's link protections cannot be set here";
}

StockLinkProtections::~StockLinkProtections() {
    if (!oldSymlinks_.empty()) WriteSetting(kSymlinks, oldSymlinks_);
    if (!oldRegular_.empty()) WriteSetting(kRegular, oldRegular_);
    if (lock_ >= 0) ::close(lock_);
}

bool AsOtherUser(const std::function<bool()>& what) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const bool became = ::setgroups(0, nullptr) == 0 &&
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

}  // namespace qelo::testsupport
