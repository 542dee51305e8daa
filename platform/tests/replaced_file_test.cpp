#include "platform/replaced_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/regular_file.h"
#include "platform/tests/scratch_folder.h"
#include "platform/testsupport/link_protections.h"
#include "platform/testsupport/seams_for_test.h"
#include "platform/unique_fd.h"

namespace qelo::platform {
namespace {

namespace fs = std::filesystem;
using support::SeamsForTest;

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

// Seams with one point set.
template <typename Step>
FileSeams Seam(Step FileSeams::*point, Step step) {
    FileSeams seams;
    seams.*point = std::move(step);
    return seams;
}

// Runs what once, at the first call: another program acts once.
std::function<void()> Once(std::function<void()> what) {
    return [what = std::move(what), done = false]() mutable {
        if (!done) what();
        done = true;
    };
}

// Whether this process can play a second user (root outside a user namespace of its own).
bool CanPlayOtherUser() {
    return ::geteuid() == 0 && support::AsOtherUser([] { return true; });
}

// A file's extended attributes (its ACLs among them), name to value.
std::map<std::string, std::string> Attributes(const std::string& path) {
    std::map<std::string, std::string> attributes;
    std::string names(::listxattr(path.c_str(), nullptr, 0) > 0 ? 4096 : 0, '\0');
    const ssize_t n = names.empty() ? 0 : ::listxattr(path.c_str(), names.data(), names.size());
    for (size_t at = 0; n > 0 && at < static_cast<size_t>(n);) {
        const std::string name(names.c_str() + at);
        std::string value(4096, '\0');
        const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(size > 0 ? static_cast<size_t>(size) : 0);
        attributes[name] = value;
        at += name.size() + 1;
    }
    return attributes;
}

// An access ACL as the kernel stores it: owner rw, the runner's group rw by name, owning group r,
// mask rw, others r.
std::string AccessAcl() {
    std::string acl;
    const auto put = [&acl](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // version
    const struct {
        uint16_t tag, perm;
        uint32_t id;
    } entries[] = {
        {0x01, 6, ~0u}, {0x04, 4, ~0u}, {0x08, 6, ::getegid()}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return acl;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Puts this process into a user namespace of its own (and into the namespaces of also), its user
// and group mapped to uid and gid there, and nobody else. False where none can be had.
bool EnterUserNamespace(int also, uid_t uid, gid_t gid) {
    const uid_t outerUid = ::geteuid();
    const gid_t outerGid = ::getegid();
    if (::unshare(CLONE_NEWUSER | also) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << uid << " " << outerUid << " 1\n";
    std::ofstream("/proc/self/gid_map") << gid << " " << outerGid << " 1\n";
    return true;
}

// Puts this process into a mount namespace of its own, its mounts private to it: root's alone,
// another user's in a user namespace too, in which the ids stay what they were (the ids must be
// mapped while /proc is there, and a file can be made only by a mapped user). False where none can
// be had.
bool EnterMountNamespace() {
    const bool entered = ::geteuid() != 0
                             ? EnterUserNamespace(CLONE_NEWNS, ::geteuid(), ::getegid())
                             : ::unshare(CLONE_NEWNS) == 0;
    return entered && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The exit code of what, run in a child process of its own; -1 where it ended otherwise.
int ExitOfChild(const std::function<int()>& what) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(what());
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                             : -1;
}

// What runs in a child process of its own, as a test of its own: true when it passed.
bool InChild(const std::function<bool()>& what) {
    return ExitOfChild([&what] { return what() ? 0 : 1; }) == 0;
}

// Whether the replacement of each of paths with 64 bytes fails for its size, in a child process in
// which no file may grow past 4 bytes.
bool EachReplacementTooLarge(const std::vector<std::string>& paths) {
    return InChild([&paths] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4, 4};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        for (const std::string& path : paths)
            if (Replace(path, std::string(64, 'x')) != "File too large") return false;
        return true;
    });
}

// The exit code of a child that cannot set up.
constexpr int kCannotSetUp = 77;

// A set-id bit would give whoever may run the new file the rights of its new owner: the runner,
// root say, for another user's program. Permission bits stay; so do owner and group where the
// system lets the runner give them.
TEST_F(ReplacedFileTest, NewFileKeepsPermissionsButNoSetIdBit) {
    // Root in a user namespace of another user's cannot give a file to a user it does not map.
    const bool otherUser = CanPlayOtherUser();
    const struct {
        mode_t mode;
        bool othersFile;  // the other user's, which only root can leave here
    } cases[] = {{0640, false},  {0755, false}, {04755, false}, {02755, false},
                 {06755, false}, {04755, true}, {06755, true},  {0600, true}};
    int skipped = 0;
    for (const auto& c : cases) {
        if (c.othersFile && !otherUser) {
            ++skipped;
            continue;
        }
        SCOPED_TRACE(testing::Message()
                     << std::oct << c.mode << (c.othersFile ? " of nobody" : ""));
        const std::string file = dir_ + "/chip.bin";
        Write(file, "#!/bin/sh\nid\n");
        if (c.othersFile) {
            ASSERT_EQ(::chown(file.c_str(), support::kOtherUser, support::kOtherGroup), 0);
        }
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        struct stat old {};
        ASSERT_EQ(::stat(file.c_str(), &old), 0);

        ASSERT_EQ(Replace(file, "new content"), "");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(Content(file), "new content");
        EXPECT_EQ(st.st_mode & 07777, c.mode & 0777);
        EXPECT_EQ(st.st_uid, old.st_uid);
        EXPECT_EQ(st.st_gid, old.st_gid);
        EXPECT_EQ(Names(dir_), std::set<std::string>{"chip.bin"});
    }
    if (skipped) GTEST_SKIP() << skipped << " cases need root, to leave another user's file";
}

// In a shared sticky folder the kernel refuses to follow another user's link, or to open another
// user's file for an output, as it refuses the shell's `echo > st/out.pvx`: the replacement and the
// opener leave root's file and the other user's as they were.
TEST_F(ReplacedFileTest, LinkProtectionsOfSharedFoldersHold) {
    QELO_WITH_STOCK_LINK_PROTECTIONS(protections);
    const std::string shared = support::MakeSharedFolder();
    ASSERT_FALSE(shared.empty());
    const std::string roots = dir_ + "/root.bin";
    Write(roots, "root's");
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_TRUE(support::AsOtherUser([&] {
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
    const int failed = ExitOfChild([this] {
        if (!EnterMountNamespace()) return kCannotSetUp;
        // A user namespace may not unmount what it inherited; an empty folder laid over hides it.
        if ((::umount2("/proc", MNT_DETACH) != 0 &&
             ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) ||
            ::access("/proc/self", F_OK) == 0)
            return kCannotSetUp;
        int bits = 0;
        if (Content(dir_ + "/in-link") != "input") bits |= 1;
        if (!RegularFile::Open(dir_ + "/out-link", kOutput).ok()) bits |= 2;
        if (Replace(dir_ + "/out-link", "output") != "" || Content(dir_ + "/out.bin") != "output")
            bits |= 4;
        const auto id = IdentityOfPath(dir_ + "/out-link");
        if (!id || NameOfFile(dir_ + "/out-link", *id) != dir_ + "/out.bin") bits |= 8;
        return bits;
    });
    if (failed == kCannotSetUp) GTEST_SKIP() << "no mount namespace without /proc here";
    EXPECT_EQ(failed, 0) << "1: read, 2: open, 4: replace, 8: name of a link's file";
    EXPECT_TRUE(fs::is_symlink(dir_ + "/out-link"));
}

// A file mounted over its name, as a container gets a file of its host's, cannot be renamed over;
// it is written in place, as the shell writes it, and the file it shows gets the content. Before,
// the replacement failed with "Device or resource busy".
TEST_F(ReplacedFileTest, FileMountedOverItsNameIsWrittenInPlace) {
    const std::string host = dir_ + "/host.pvx";
    const std::string file = dir_ + "/out.pvx";
    Write(host, "old");
    Write(file, "hidden");
    const int failed = ExitOfChild([&] {
        if (!EnterMountNamespace() ||
            ::mount(host.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return kCannotSetUp;
        const std::string problem = Replace(file, "voice data");
        if (!problem.empty()) std::fprintf(stderr, "replacement: %s\n", problem.c_str());
        return problem.empty() && Content(file) == "voice data" ? 0 : 1;
    });
    if (failed == kCannotSetUp) GTEST_SKIP() << "no mount namespace with a mounted file here";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Content(host), "voice data");
    EXPECT_EQ(Content(file), "hidden");
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"host.pvx", "out.pvx"}));
}

// A descriptor's link names what the descriptor holds: a file deleted meanwhile has no name to
// replace, a pipe is a FIFO. Neither makes a file of the link's text.
TEST_F(ReplacedFileTest, DescriptorLinksNameWhatTheyHold) {
    if (::access("/dev/fd/0", F_OK) != 0) GTEST_SKIP() << "no /dev/fd here";
    const std::string gone = dir_ + "/gone.pvx";
    const UniqueFd deleted(::open(gone.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(deleted);
    ASSERT_EQ(::unlink(gone.c_str()), 0);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const UniqueFd reading(ends[0]), writing(ends[1]);
    const struct {
        int fd;
        const char* why;
    } cases[] = {{deleted.get(), "has been deleted"},
                 {writing.get(), "is a FIFO, not a regular file"}};
    for (const auto& c : cases) {
        const std::string link = "/dev/fd/" + std::to_string(c.fd);
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ReplacementProblem(link), c.why);
        EXPECT_EQ(Replace(link, "voice data"), c.why);
    }
    EXPECT_TRUE(Names(dir_).empty());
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

// A replacement that fails leaves what was there: an old file keeps its content (also one written
// in place, here for its second link: the limit is found before a byte changes), and a file made
// for a dangling link goes again, the link stays.
TEST_F(ReplacedFileTest, FailedReplacementLeavesWhatWasThere) {
    Write(dir_ + "/old.bin", "old");
    Write(dir_ + "/linked.bin", "old");
    ASSERT_EQ(::link((dir_ + "/linked.bin").c_str(), (dir_ + "/link.bin").c_str()), 0);
    ASSERT_EQ(::symlink("made.bin", (dir_ + "/dangling").c_str()), 0);
    EXPECT_TRUE(
        EachReplacementTooLarge({dir_ + "/old.bin", dir_ + "/linked.bin", dir_ + "/dangling"}));
    EXPECT_EQ(Content(dir_ + "/old.bin"), "old");
    EXPECT_EQ(Content(dir_ + "/link.bin"), "old");
    EXPECT_EQ(Names(dir_),
              (std::set<std::string>{"dangling", "link.bin", "linked.bin", "old.bin"}));
}

// Where the file the replacement opened is swapped or moved between its steps, it is named so and
// nothing is written: neither the file that took its name nor the one moved away changes.
TEST_F(ReplacedFileTest, FileSwappedBetweenItsStepsIsNamed) {
    const std::string file = dir_ + "/chip.bin";
    const std::string other = dir_ + "/other.bin";
    const auto swapIn = [&] { ::rename(other.c_str(), file.c_str()); };
    const auto moveAway = [&] { ::rename(file.c_str(), (dir_ + "/moved.bin").c_str()); };
    const struct {
        const char* what;
        FileSeams seams;
        bool replace;  // else opened as an output
        const char* why;
        std::set<std::string> names;
    } cases[] = {
        {"output swapped after its look",
         Seam(&FileSeams::afterLook, Once(swapIn)),
         false,
         "was replaced while it was opened",
         {"chip.bin"}},
        {"replaced file swapped after its look",
         Seam(&FileSeams::afterLook, Once(swapIn)),
         true,
         "was replaced while it was opened",
         {"chip.bin"}},
        {"replaced file moved once open",
         Seam(&FileSeams::afterOpen, Once(moveAway)),
         true,
         "was moved while it was replaced",
         {"moved.bin", "other.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyScratch();
        Write(file, "old");
        Write(other, "other");
        SeamsForTest seams(c.seams);
        if (c.replace) {
            EXPECT_EQ(Replace(file, "voice data"), c.why);
        } else {
            EXPECT_EQ(RegularFile::Open(file, kOutput).error(), c.why);
        }
        EXPECT_EQ(Names(dir_), c.names);
        for (const auto& name : c.names)
            EXPECT_NE(Content(dir_ + "/" + name), "voice data") << name;
    }
}

// The folder in which the file was found is the one written, even where its name on the path
// leads elsewhere once the file is found (its owner, another user, swaps it for a link to a folder
// that the runner alone may write): no file and no temporary file lands in that other folder, and
// what a check makes goes again from where it made it.
TEST_F(ReplacedFileTest, FolderSwappedAfterTheCheckIsNotWalkedAgain) {
    const std::string sys = dir_ + "/sys", moved = dir_ + "/sys-moved", other = dir_ + "/private";
    const struct {
        const char* what;
        bool exists;
        bool check;  // else the replacement itself
    } cases[] = {
        {"existing file", true, false}, {"new file", false, false}, {"check", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(sys);
        fs::remove_all(moved);
        fs::remove_all(other);
        fs::create_directory(sys);
        fs::create_directory(other);
        if (c.exists) Write(sys + "/out.pvx", "old");
        SeamsForTest seams(Seam(&FileSeams::afterCheck, Once([&] {
            ::rename(sys.c_str(), moved.c_str());
            ::symlink("private", sys.c_str());
        })));
        if (c.check) {
            EXPECT_EQ(ReplacementProblem(sys + "/out.pvx"), "");
            EXPECT_TRUE(Names(moved).empty());
        } else {
            EXPECT_EQ(Replace(sys + "/out.pvx", "voice data"), "");
            EXPECT_EQ(Names(moved), std::set<std::string>{"out.pvx"});
            EXPECT_EQ(Content(moved + "/out.pvx"), "voice data");
        }
        EXPECT_TRUE(Names(other).empty());
    }
}

// A file that another program makes where a dangling link leads, between the look at the link and
// the open, is that program's: a check or a failed replacement that goes back leaves it.
TEST_F(ReplacedFileTest, FileMadeMeanwhileByAnotherIsLeft) {
    const std::string made = dir_ + "/made.bin";
    const auto makeTheirs = [&] { Write(made, "theirs"); };
    const struct {
        const char* what;
        std::function<bool()> run;
    } cases[] = {
        {"check", [&] { return ReplacementProblem(dir_ + "/dangling").empty(); }},
        {"failed replacement", [&] { return EachReplacementTooLarge({dir_ + "/dangling"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(made);
        fs::remove(dir_ + "/dangling");
        ASSERT_EQ(::symlink("made.bin", (dir_ + "/dangling").c_str()), 0);
        SeamsForTest seams(Seam(&FileSeams::afterLook, Once(makeTheirs)));
        EXPECT_TRUE(c.run());
        EXPECT_EQ(Content(made), "theirs");
        EXPECT_EQ(Names(dir_), (std::set<std::string>{"dangling", "made.bin"}));
    }
}

// Temporary names are nobody's guess: another user who makes the names of the program and its
// process id first stops no replacement.
TEST_F(ReplacedFileTest, GuessableTemporaryNamesStopNothing) {
    Write(dir_ + "/out.pvx", "old");
    std::set<std::string> names = {"out.pvx"};
    for (int i = 0; i < 100; ++i) {
        const std::string name = std::string(".") + program_invocation_short_name +
                                 std::to_string(::getpid()) + "-" + std::to_string(i);
        Write(dir_ + "/" + name, "");
        names.insert(name);
    }
    EXPECT_EQ(Replace(dir_ + "/out.pvx", "voice data"), "");
    EXPECT_EQ(Content(dir_ + "/out.pvx"), "voice data");
    EXPECT_EQ(Names(dir_), names);
}

// A folder that cannot be synced after the new content took the name fails nothing: the content
// is there and the caller hears that a crash may still lose it.
TEST_F(ReplacedFileTest, FailedFolderSyncIsAWarning) {
    SeamsForTest seams(Seam<std::function<int(int)>>(&FileSeams::syncFolder, [](int) {
        errno = EIO;
        return -1;
    }));
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing file" : "new file");
        fs::remove(dir_ + "/out.pvx");
        if (exists) Write(dir_ + "/out.pvx", "old");
        std::string warning;
        const std::string bytes = "voice data";
        EXPECT_EQ(ReplaceFile(dir_ + "/out.pvx", bytes.data(), bytes.size(), &warning), "");
        EXPECT_EQ(warning,
                  "holds the new content, which may not survive a crash: its folder cannot be "
                  "synced: Input/output error");
        EXPECT_EQ(Content(dir_ + "/out.pvx"), "voice data");
        EXPECT_EQ(Names(dir_), std::set<std::string>{"out.pvx"});
    }
}

// Where a new file could not be what the old one was (another owner or group, other links, ACLs
// or attributes, a folder the runner may not write), the content is written into the file itself,
// as the shell writes it: only the content changes. Root plays a second user for the cases that
// need one.
TEST_F(ReplacedFileTest, FileWrittenInPlaceKeepsAllButItsContent) {
    const bool otherUser = CanPlayOtherUser();
    const bool root = ::geteuid() == 0;
    const std::string file = dir_ + "/out.pvx";
    struct Case {
        const char* what;
        bool needsOtherUser;          // run as the second user, in the group of gid
        std::function<bool()> setUp;  // false: cannot be set up here
        std::vector<gid_t> groups;
    };
    const Case cases[] = {
        {"second hard link",
         false,
         [&] { return ::link(file.c_str(), (dir_ + "/link.pvx").c_str()) == 0; },
         {}},
        {"extended attribute",
         false,
         [&] { return ::setxattr(file.c_str(), "user.origin", "lab", 3, 0) == 0; },
         {}},
        {"access ACL",
         false,
         [&] {
             const std::string acl = AccessAcl();
             return ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(),
                               0) == 0;
         },
         {}},
        {"another user's file written by its group",
         true,
         [&] {
             return ::chmod(dir_.c_str(), 0777) == 0 && ::chown(file.c_str(), 1, 100) == 0 &&
                    ::chmod(file.c_str(), 0660) == 0;
         },
         {100}},
        {"writable file in a folder the runner may not write",
         root,
         [&] { return ::chmod(file.c_str(), 0666) == 0 && ::chmod(dir_.c_str(), 0555) == 0; },
         {}},
    };
    std::vector<std::string> skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(dir_.c_str(), 0700);
        EmptyScratch();
        Write(file, "old");
        if ((c.needsOtherUser && !otherUser) || !c.setUp()) {
            skipped.push_back(c.what);
            continue;
        }
        struct stat old {};
        ASSERT_EQ(::stat(file.c_str(), &old), 0);
        const auto attributes = Attributes(file);
        const auto names = Names(dir_);

        if (c.needsOtherUser) {
            EXPECT_TRUE(support::AsOtherUser([&] { return Replace(file, "voice data").empty(); },
                                             c.groups));
        } else {
            EXPECT_EQ(Replace(file, "voice data"), "");
        }
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(Content(file), "voice data");
        EXPECT_EQ(st.st_ino, old.st_ino);
        EXPECT_EQ(st.st_nlink, old.st_nlink);
        EXPECT_EQ(st.st_uid, old.st_uid);
        EXPECT_EQ(st.st_gid, old.st_gid);
        EXPECT_EQ(st.st_mode, old.st_mode);
        EXPECT_EQ(Attributes(file), attributes);
        EXPECT_EQ(Names(dir_), names);
        ::chmod(dir_.c_str(), 0700);
    }
    if (!skipped.empty()) GTEST_SKIP() << "cannot be set up here: " << skipped.front() << "...";
}

// Where the runner's own file has nothing but its content to keep, the new content takes its
// name whole, so that a crash leaves either the old content or the new one.
TEST_F(ReplacedFileTest, PlainFileOfTheRunnerIsRenamedOver) {
    Write(dir_ + "/out.pvx", "old");
    ASSERT_EQ(::chmod((dir_ + "/out.pvx").c_str(), 0640), 0);
    const auto before = IdentityOfPath(dir_ + "/out.pvx");
    EXPECT_EQ(Replace(dir_ + "/out.pvx", "voice data"), "");
    EXPECT_FALSE(SameFile(IdentityOfPath(dir_ + "/out.pvx"), before));
    EXPECT_EQ(Content(dir_ + "/out.pvx"), "voice data");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/out.pvx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir_), std::set<std::string>{"out.pvx"});
}

// Root in a user namespace (a rootless container, a CI runner) cannot give a file to an owner the
// namespace does not map; a file of such an owner that it may write is written as the shell
// writes it, and keeps its owner.
TEST_F(ReplacedFileTest, FileOfAnOwnerTheNamespaceDoesNotMapIsWritten) {
    const std::string file = dir_ + "/out.pvx";
    Write(file, "old");
    const bool root = ::geteuid() == 0;
    gid_t extra = 0;
    std::vector<gid_t> groups(::getgroups(0, nullptr) > 0 ? 64 : 0);
    groups.resize(static_cast<size_t>(std::max(0, ::getgroups(groups.size(), groups.data()))));
    for (const gid_t g : groups)
        if (g != ::getegid()) extra = g;
    // Root leaves a file of another user's, another user one of a group the namespace leaves out.
    if (!(root ? ::chown(file.c_str(), support::kOtherUser, support::kOtherGroup) == 0
               : extra != 0 && ::chown(file.c_str(), static_cast<uid_t>(-1), extra) == 0))
        GTEST_SKIP() << "no owner or group here that a user namespace can leave out";
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    struct stat old {};
    ASSERT_EQ(::stat(file.c_str(), &old), 0);
    const int failed = ExitOfChild([&] {
        if (!EnterUserNamespace(0, 0, 0)) return kCannotSetUp;
        return Replace(file, "voice data").empty() ? 0 : 1;
    });
    if (failed == kCannotSetUp) GTEST_SKIP() << "no user namespace here";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Content(file), "voice data");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, old.st_uid);
    EXPECT_EQ(st.st_gid, old.st_gid);
}

}  // namespace
}  // namespace qelo::platform
