// A disk with no room left, for a tool's writes that must fail: the folder full/, below a run's
// folder, takes no more than 4096 bytes. It is a private tmpfs where one can be mounted (it lives
// only as long as the run; in a user and mount namespace of the run's own where this user may not
// mount), or else a file size limit of 4096 bytes on every file the program writes, with SIGXFSZ
// ignored so that the write fails instead of killing the program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/run_program.h"

namespace qelo::test {

enum class FullDisk { Tmpfs, TmpfsOwnNamespace, FileSizeLimit, None };

inline bool OnTmpfs(FullDisk disk) {
    return disk == FullDisk::Tmpfs || disk == FullDisk::TmpfsOwnNamespace;
}

// The reason that a write to the full disk fails with.
inline std::string FullDiskReason(FullDisk disk) {
    return OnTmpfs(disk) ? "No space left on device" : "File too large";
}

inline constexpr const char* kNoFullDisk =
    "neither a tmpfs can be mounted here nor a file size limit set";

// The shell command that runs command with no file that it writes growing past bytes, SIGXFSZ
// ignored so that the write fails instead of killing the program.
inline std::string UnderFileSizeLimit(int bytes, const std::string& command) {
    return "trap '' XFSZ && prlimit --fsize=" + std::to_string(bytes) + " " + command;
}

// Whether a file size limit can be set here.
inline bool FileSizeLimitCanBeSet(const std::string& dir) {
    return support::RunProgram("/bin/sh", {"-c", UnderFileSizeLimit(0, "true")}, dir).exitCode == 0;
}

// Runs program with args in dir on the full disk. prepare, a shell command, runs first, on the
// disk as the program finds it (to fill a file, say); when the program has ended, the names in
// full/ are listed in dir/listing, the tmpfs's filler among them.
inline support::ProgramRun RunOnFullDisk(FullDisk disk, const std::string& dir,
                                         const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::string& prepare = "true") {
    const std::string run = "\"$0\" \"$@\"; rc=$?; ls -A full >listing; exit $rc";
    std::vector<std::string> shell;
    if (OnTmpfs(disk)) {
        shell = {"-c", "exec unshare \"$@\"", "unshare", "-m"};
        if (disk == FullDisk::TmpfsOwnNamespace) shell.push_back("-r");
        shell.insert(shell.end(), {"sh", "-c",
                                   "mount -t tmpfs -o size=64k tmpfs full && "
                                   "head -c 58000 /dev/zero >full/filler && " +
                                       prepare + " && " + run});
    } else {
        shell = {"-c", prepare + " && " + UnderFileSizeLimit(4096, run)};
    }
    shell.push_back(program);
    shell.insert(shell.end(), args.begin(), args.end());
    return support::RunProgram("/bin/sh", shell, dir);
}

// A log on the full disk, full/log.txt, that holds 4000 bytes and cannot grow past 4096: a
// prepare step for RunOnFullDisk.
inline constexpr const char* kFullLog = "head -c 4000 /dev/zero >full/log.txt";

// The full disk that can be set up in dir, the ways tried in the order above; None where a test
// must report itself skipped.
inline FullDisk FindFullDisk(const std::string& dir) {
    std::filesystem::create_directory(dir + "/full");
    FullDisk found = FullDisk::None;
    for (const FullDisk disk :
         {FullDisk::Tmpfs, FullDisk::TmpfsOwnNamespace, FullDisk::FileSizeLimit}) {
        if (RunOnFullDisk(disk, dir, "true", {}).exitCode == 0) {
            found = disk;
            break;
        }
    }
    std::filesystem::remove(dir + "/listing");
    return found;
}

// Runs program with args in dir where no file that it writes can take a single byte: a file
// size limit of 0. Standard error passes through a pipe, which the limit does not stop, and
// standard output is dropped.
inline support::ProgramRun RunWhereNoFileGrows(const std::string& dir, const std::string& program,
                                               const std::vector<std::string>& args) {
    std::vector<std::string> shell = {
        "-c",
        "{ " + UnderFileSizeLimit(0, "\"$0\" \"$@\"") +
            "; echo $? >rc; } 2>&1 >/dev/null | cat >&2; exit $(cat rc)",
        program};
    shell.insert(shell.end(), args.begin(), args.end());
    return support::RunProgram("/bin/sh", shell, dir);
}

}  // namespace qelo::test
