/*
 * Splits a command line into arguments, starts the program and turns its end into one int.
 * RunCommandLine passes SplitCommandLine's result to SpawnProgram and waits for the pid it gets
 * back. The splitter reads the program name by a simpler rule than the arguments after it, then
 * walks on with the same index.
 */
#include "platform/process_runner.h"

#include "platform/spawn.h"

namespace qelo::platform {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) return args;

    // The program name: no escapes, a quote only groups.
    std::string program;
    if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"') program += line[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !IsBlank(line[i])) program += line[i++];
    }
    args.push_back(program);

    while (true) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            if (line[i] == '\\') {
                size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash and leave the quote for the next round to judge.
                if (i < n && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (line[i] == '"') {
                // The quoted part stays open: "a""b" gives a"b.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        // Pushed even when empty, so "" passes an empty argument.
        args.push_back(arg);
    }
    return args;
}

int RunCommandLine(const std::string& commandLine, bool inheritConsole) {
    const std::vector<std::string> args = SplitCommandLine(commandLine);
    SpawnOptions options;
    options.hideConsole = !inheritConsole;
    pid_t pid = 0;
    if (SpawnProgram(args, options, pid) != 0) return kProcessNotStarted;
    const std::optional<int> code = WaitForExitStatus(pid);
    if (!code) return kProcessNoExitCode;
    // 255 becomes -1 and 128 becomes -128, while 127 stays as it is.
    return *code >= 128 ? *code - 256 : *code;
}

}  // namespace qelo::platform
