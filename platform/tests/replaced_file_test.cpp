#include "platform/replaced_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/file_identity.h"
#include "platform/regular_file.h"
#include "platform/tests/scratch_folder.h"
#include "platform/testsupport/link_protections.h"

namespace qelo::platform {
namespace {

namespace fs = std::filesystem;
using ReplacedFileTest = ScratchFolderTest;

constexpr int kOutput = O_WRONLY | O_CREAT | O_TRUNC;

std::string Content(const std::string& path) {
    std::string bytes;
    RegularFile::Open(path, O_RDONLY).ReadAll(bytes);
    return bytes;
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Replace(const std::string& path, const std::string& bytes) {
    return ReplaceFile(path, bytes.data(), bytes.size());
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What runs in a child process of its own, as a test of its own: true when it passed.
bool InChild(const std::function<bool()>& what) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(what() ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A set-id bit would give whoever may run the new file the rights of its new owner: the runner,
// root say, for another user's program. Permission bits stay; so do owner and group where the
// system lets the runner give them.
TEST_F(ReplacedFileTest, NewFileKeepsPermissionsButNoSetIdBit) {
    const bool root = ::geteuid() == 0;
    const struct {
        mode_t mode;
        bool othersFile;  // the other user's, which only root can leave here
    } cases[] = {{0640, false},  {0755, false}, {04755, false}, {02755, false},
                 {06755, false}, {04755, true}, {06755, true},  {0600, true}};
    for (const auto& c : cases) {
        if (c.othersFile && !root) continue;
        SCOPED_TRACE(testing::Message()
                     << std::oct << c.mode << (c.othersFile ? " of nobody" : ""));
        const std::string file = dir_ + "/chip.bin";
        Write(file, "#!/bin/sh\nid\n");
        if (c.othersFile) {
            ASSERT_EQ(::chown(file.c_str(), testsupport::kOtherUser, testsupport::kOtherGroup), 0);
        }
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        struct stat old {};
        ASSERT_EQ(::stat(file.c_str(), &old), 0);

        ASSERT_EQ(Replace(file, "new content"), "");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(Content(file), "new content");
        EXPECT_EQ(st.st_mode & 07777, c.mode & 0777);
        EXPECT_EQ(st.st_uid, root ? old.st_uid : ::geteuid());
        if (root) {
            EXPECT_EQ(st.st_gid, old.st_gid);
        }
        EXPECT_EQ(Names(dir_), std::set<std::string>{"chip.bin"});
    }
}

// In a shared sticky folder the kernel refuses to follow another user's link, or to open another
// user's file for an output, as it refuses the shell's `echo > st/out.pvx`: the replacement and the
// opener leave root's file and the other user's as they were.
TEST_F(ReplacedFileTest, LinkProtectionsOfSharedFoldersHold) {
    QELO_WITH_STOCK_LINK_PROTECTIONS(protections);
    const std::string shared = testsupport::MakeSharedFolder();
    ASSERT_FALSE(shared.empty());
    const std::string roots = dir_ + "/root.bin";
    Write(roots, "root's");
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::AsOtherUser([&] {
        std::ofstream(shared + "/theirs.bin") << "theirs";
        return ::chmod((shared + "/theirs.bin").c_str(), 0666) == 0 &&
               ::symlink(roots.c_str(), (shared + "/out.pvx").c_str()) == 0 &&
               ::symlink((dir_ + "/made.bin").c_str(), (shared + "/new.pvx").c_str()) == 0;
    }));
    for (const char* name : {"/out.pvx", "/theirs.bin", "/new.pvx"}) {
        SCOPED_TRACE(name);
        const std::string path = shared + name;
        EXPECT_EQ(ReplacementProblem(path), "Permission denied");
        EXPECT_EQ(Replace(path, "voice data"), "Permission denied");
        EXPECT_EQ(RegularFile::Open(path, kOutput).error(), "cannot be opened: Permission denied");
    }
    EXPECT_EQ(Content(roots), "root's");
    EXPECT_EQ(Content(shared + "/theirs.bin"), "theirs");
    EXPECT_FALSE(fs::exists(dir_ + "/made.bin"));
    EXPECT_EQ(Names(shared), (std::set<std::string>{"new.pvx", "out.pvx", "theirs.bin"}));
    fs::remove_all(shared);
}

// /proc is missing in many chroots and small containers: opening, replacing and finding a link's
// file go on without it. Root unmounts it in a mount namespace of its own, another user in a user
// namespace too.
TEST_F(ReplacedFileTest, FilesWorkWithoutProc) {
    Write(dir_ + "/in.bin", "input");
    ASSERT_EQ(::symlink("in.bin", (dir_ + "/in-link").c_str()), 0);
    ASSERT_EQ(::symlink("out.bin", (dir_ + "/out-link").c_str()), 0);
    std::string why;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid != 0) {
            // The ids must be mapped before /proc goes, and a file can be made only by a mapped
            // user.
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1\n";
            std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1\n";
        } else if (::unshare(CLONE_NEWNS) != 0) {
            ::_exit(77);
        }
        // A user namespace may not unmount what it inherited; an empty folder laid over hides it.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            (::umount2("/proc", MNT_DETACH) != 0 &&
             ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) ||
            ::access("/proc/self", F_OK) == 0)
            ::_exit(77);
        int failed = 0;
        if (Content(dir_ + "/in-link") != "input") failed |= 1;
        if (!RegularFile::Open(dir_ + "/out-link", kOutput).ok()) failed |= 2;
        if (Replace(dir_ + "/out-link", "output") != "" || Content(dir_ + "/out.bin") != "output")
            failed |= 4;
        const auto id = IdentityOfPath(dir_ + "/out-link");
        if (!id || NameOfFile(dir_ + "/out-link", *id) != dir_ + "/out.bin") failed |= 8;
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace without /proc here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read, 2: open, 4: replace, 8: name of a link's file";
    EXPECT_TRUE(fs::is_symlink(dir_ + "/out-link"));
}

// A descriptor's link names what the descriptor holds: a file deleted meanwhile has no name to
// replace, a pipe is a FIFO. Neither makes a file of the link's text.
TEST_F(ReplacedFileTest, DescriptorLinksNameWhatTheyHold) {
    if (::access("/dev/fd/0", F_OK) != 0) GTEST_SKIP() << "no /dev/fd here";
    const std::string gone = dir_ + "/gone.pvx";
    const int deleted = ::open(gone.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(deleted, 0);
    ASSERT_EQ(::unlink(gone.c_str()), 0);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const struct {
        int fd;
        const char* why;
    } cases[] = {{deleted, "has been deleted"}, {pipe[1], "is a FIFO, not a regular file"}};
    for (const auto& c : cases) {
        const std::string link = "/dev/fd/" + std::to_string(c.fd);
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ReplacementProblem(link), c.why);
        EXPECT_EQ(Replace(link, "voice data"), c.why);
    }
    EXPECT_TRUE(Names(dir_).empty());
    ::close(deleted);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// The check before the work makes what it needs to ask the kernel, and leaves nothing: no file
// where the name was missing, none where a dangling link leads, no temporary file. What it finds
// at the end of the links can be refused for a role of its own.
TEST_F(ReplacedFileTest, CheckLeavesNothingBehind) {
    ASSERT_EQ(::symlink("store/target.bin", (dir_ + "/dangling").c_str()), 0);
    ASSERT_EQ(::mkdir((dir_ + "/store").c_str(), 0700), 0);
    EXPECT_EQ(ReplacementProblem(dir_ + "/missing.bin"), "");
    EXPECT_EQ(ReplacementProblem(dir_ + "/dangling"), "");
    EXPECT_EQ(ReplacementProblem(dir_ + "/no-folder/x.bin"), "No such file or directory");
    EXPECT_EQ(ReplacementProblem(dir_ + "/store"), "is a directory");
    EXPECT_EQ(Replace(dir_ + "/store", "x"), "is a directory");
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"dangling", "store"}));
    EXPECT_TRUE(Names(dir_ + "/store").empty());

    Write(dir_ + "/store/socket-place", "");
    const auto place = IdentityOfPath(dir_ + "/store/socket-place");
    const auto role = [&place](const FileIdentity& id) -> std::string {
        return SameFile(id, place) ? "it is the socket" : "";
    };
    ASSERT_EQ(::symlink("store/socket-place", (dir_ + "/save-link").c_str()), 0);
    EXPECT_EQ(ReplacementProblem(dir_ + "/save-link", role), "it is the socket");
    EXPECT_EQ(ReplacementProblem(dir_ + "/missing.bin", role), "");
    EXPECT_EQ(Names(dir_ + "/store"), std::set<std::string>{"socket-place"});
}

// A replacement that fails leaves what was there: an old file keeps its content, and a file made
// for a dangling link goes again, the link stays.
TEST_F(ReplacedFileTest, FailedReplacementLeavesWhatWasThere) {
    Write(dir_ + "/old.bin", "old");
    ASSERT_EQ(::symlink("made.bin", (dir_ + "/dangling").c_str()), 0);
    EXPECT_TRUE(InChild([this] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4, 4};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        const std::string big(64, 'x');
        return Replace(dir_ + "/old.bin", big) == "File too large" &&
               Replace(dir_ + "/dangling", big) == "File too large";
    }));
    EXPECT_EQ(Content(dir_ + "/old.bin"), "old");
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"dangling", "old.bin"}));
}

}  // namespace
}  // namespace qelo::platform
