#include <fcntl.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "imagetools/qelgen/linker.h"
#include "platform/regular_file.h"

namespace qelo {
namespace {

constexpr int kLineRoom = 1024;  // 1023 characters and the terminator; longer lines split

struct Command {
    const char* keyword;
    int (Linker::*run)(const char*);
};

const Command kCommands[] = {
    {"OutFile@", &Linker::OutFile}, {"DupFile@", &Linker::DupFile},
    {"AddFile@", &Linker::AddFile}, {"RomSize@", &Linker::RomSize},
    {"SetParm@", &Linker::SetParm}, {"InfoDup@", &Linker::InfoDup},
    {"RomCopy@", &Linker::RomCopy}, {"CheckSum@", &Linker::CheckSum},
};

// Line ends, tabs and other control bytes at the end go; so do bytes 0x80-0xFF, which are
// negative as signed characters. Blanks stay.
void StripLineEnd(char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && static_cast<signed char>(line[n - 1]) < 0x20) line[--n] = '\0';
}

bool SameStart(const char* arg, const char* word) {
    return strncasecmp(arg, word, 2) == 0;
}

}  // namespace

Linker::Linker(KeySource keys) : keys_(std::move(keys)) {}

Linker::~Linker() {
    CloseAll(false);
}

int Linker::Run(int argc, const char* const argv[]) {
    if (argc < 2 || argc > 4) {
        std::printf("Usage: %s link-script(*.lns) [log-fname] [+Warning]\n\n", argv[0]);
        return LinkUsageError;
    }
    const char* logName = nullptr;
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '+' && a[0] != '-')
            logName = a;  // of two log names the later one is used
        else if (SameStart(a, "+Warning"))
            warningSwitch_ = true;
        else if (SameStart(a, "-Warning"))
            warningSwitch_ = false;
    }
    // Without its log the linker runs all the same; only standard error says why.
    if (logName && !log_.Open(logName))
        std::fprintf(stderr, "qelgen: %s %s\n", logName, log_.error().c_str());
    log_.Say("------- QelGen V1.8 (2010.03.10)---------\n");

    // A folder would read as an empty script and a FIFO could block: only a regular file is one.
    platform::RegularFile input = platform::RegularFile::Open(argv[1], O_RDONLY);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> script(input.ReleaseToStdio("r"),
                                                           &std::fclose);
    if (!script) {
        log_.Say("Err: open link-script      <%s>.\n\n", argv[1]);
        std::fprintf(stderr, "qelgen: %s %s\n", argv[1], input.error().c_str());
        return LinkScriptOpenError;
    }
    log_.Say("Succ open link-script      <%s>.\n", argv[1]);
    return RunScript(script.get(), argv[1]);
}

int Linker::RunScript(std::FILE* script, const std::string& scriptName) {
    char line[kLineRoom];
    int lastLine = 0;
    int lineNo = 1;
    for (; std::fgets(line, sizeof line, script); ++lineNo) {
        StripLineEnd(line);
        if (line[0] != '%') continue;
        const Command* command = nullptr;
        for (const Command& c : kCommands) {
            if (strncasecmp(line + 1, c.keyword, std::strlen(c.keyword)) == 0) {
                command = &c;
                break;
            }
        }
        if (!command) {
            log_.Say("Unknow script at line %d.\n\n", lineNo);
            CloseAll(true);
            return LinkUnknownCommand;
        }
        if ((this->*command->run)(line + 1 + std::strlen(command->keyword)) != 0 ||
            ReportWriteError()) {
            log_.Say("Error on link-script at line %d.\n\n", lineNo);
            CloseAll(true);
            return LinkCommandFailed;
        }
        lastLine = lineNo;
    }
    // A read error is no end of the script: the rest of it was never run.
    if (std::ferror(script)) {
        std::fprintf(stderr, "qelgen: cannot read %s: %s\n", scriptName.c_str(),
                     std::strerror(errno));
        log_.Say("Error on link-script at line %d.\n\n", lineNo);
        CloseAll(true);
        return LinkCommandFailed;
    }
    // Data still buffered can fail to reach the disk only now.
    ForEachImage([&](std::FILE* f) { Flush(f); });
    if (ReportWriteError()) {
        log_.Say("Error on link-script at line %d.\n\n", lastLine);
        CloseAll(true);
        return LinkCommandFailed;
    }
    const std::time_t now = std::time(nullptr);
    log_.Say("%s\n", std::ctime(&now));
    CloseAll(false);
    return LinkOk;
}

void Linker::Put(std::FILE* f, const void* data, size_t n) {
    if (std::fwrite(data, 1, n, f) != n) NoteWriteError(f);
}

void Linker::PutAt(std::FILE* f, long at, const void* data, size_t n, long back) {
    if (std::fseek(f, at, SEEK_SET) == 0) {
        Put(f, data, n);
        Flush(f);
    } else {
        NoteWriteError(f);
    }
    std::fseek(f, back, SEEK_SET);
}

void Linker::Flush(std::FILE* f) {
    if (std::fflush(f) != 0) NoteWriteError(f);
}

void Linker::NoteWriteError(std::FILE* f) {
    if (!writeError_.empty()) return;
    writeError_ = (f == output_ ? outputPath_ : duplicatePath_) + ": " + std::strerror(errno);
}

bool Linker::ReportWriteError() {
    if (writeError_.empty()) return false;
    std::fprintf(stderr, "qelgen: cannot write %s\n", writeError_.c_str());
    return true;
}

void Linker::CloseAll(bool deleteImages) {
    auto close = [&](std::FILE*& f, const std::string& path) {
        if (!f) return;
        std::fclose(f);
        f = nullptr;
        if (deleteImages) std::remove(path.c_str());
    };
    close(output_, outputPath_);
    close(duplicate_, duplicatePath_);
    log_.Close();
}

}  // namespace qelo
