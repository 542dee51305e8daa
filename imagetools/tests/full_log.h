// A tool's log on a disk with no room left: full/log.txt, below the run's folder, holds 4000 bytes
// and cannot grow past 4096. The disk is a private tmpfs where one can be mounted (it lives only as
// long as the run), or else a file size limit of 4096 bytes on every file of the run, with SIGXFSZ
// ignored so that the write fails instead of killing the tool.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "imagetools/support/run_program.h"

namespace qelo::test {

enum class FullLogDisk { Tmpfs, FileSizeLimit, None };

// Runs program with args in dir, its log as full/log.txt on the full disk.
inline support::ProgramRun RunWithFullLog(FullLogDisk disk, const std::string& dir,
                                          const std::string& program,
                                          const std::vector<std::string>& args) {
    const char* const fill = "head -c 4000 /dev/zero >full/log.txt && ";
    std::vector<std::string> shell;
    if (disk == FullLogDisk::Tmpfs)
        shell = {
            "-c", "exec unshare -m sh -c \"$0\" \"$@\"",
            "mount -t tmpfs -o size=64k tmpfs full && head -c 58000 /dev/zero >full/filler && " +
                std::string(fill) + "exec \"$0\" \"$@\""};
    else
        shell = {"-c",
                 fill + std::string("trap '' XFSZ && exec prlimit --fsize=4096 \"$0\" \"$@\"")};
    shell.push_back(program);
    shell.insert(shell.end(), args.begin(), args.end());
    return support::RunProgram("/bin/sh", shell, dir);
}

// The full disk that can be set up in dir, and the reason that a write to it fails with.
inline FullLogDisk FindFullLogDisk(const std::string& dir, std::string& reason) {
    std::filesystem::create_directory(dir + "/full");
    for (const FullLogDisk disk : {FullLogDisk::Tmpfs, FullLogDisk::FileSizeLimit}) {
        if (RunWithFullLog(disk, dir, "/bin/true", {}).exitCode == 0) {
            reason = disk == FullLogDisk::Tmpfs ? "No space left on device" : "File too large";
            return disk;
        }
    }
    return FullLogDisk::None;
}

}  // namespace qelo::test
