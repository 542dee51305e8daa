#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "imagetools/qelgen/linker.h"
#include "platform/file_identity.h"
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

// The role that the script gives the file of the log, if any: an input or an image, which the
// log's lines would change before the script's line that names it is even read. The script is
// read from its start and left there again.
const char* RoleInScript(std::FILE* script, const std::optional<platform::FileIdentity>& log) {
    if (!log) return nullptr;
    const struct {
        const char* keyword;
        const char* role;
    } kNamed[] = {{"AddFile@", "an input of the link script"},
                  {"OutFile@", "an image of the link script"},
                  {"DupFile@", "an image of the link script"}};
    const char* found = nullptr;
    char line[kLineRoom];
    while (!found && std::fgets(line, sizeof line, script)) {
        StripLineEnd(line);
        if (line[0] != '%') continue;
        for (const auto& named : kNamed) {
            const size_t n = std::strlen(named.keyword);
            if (strncasecmp(line + 1, named.keyword, n) != 0) continue;
            const auto name = QuotedArgument(line + 1 + n);
            struct stat st {};
            if (name && ::stat(name->c_str(), &st) == 0 &&
                platform::SameFile(platform::FileIdentity{st.st_dev, st.st_ino}, log))
                found = named.role;
        }
    }
    std::rewind(script);  // also forgets a read error, which the run itself meets and reports
    return found;
}

}  // namespace

Linker::Linker(KeySource keys) : keys_(std::move(keys)) {}

Linker::~Linker() {
    CloseImages();
    log_.Close();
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
    // A folder would read as an empty script and a FIFO could block: only a regular file is one.
    platform::RegularFile input = platform::RegularFile::Open(argv[1], O_RDONLY);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> script(input.ReleaseToStdio("r"), &std::fclose);
    // The script and the files it names are looked at before the first line goes to the log,
    // which must change none of them.
    const std::optional<platform::FileIdentity> logId = platform::IdentityOf(log_.fd());
    if (script && platform::SameFile(platform::IdentityOf(fileno(script.get())), logId)) {
        log_.Refuse("it is the link script");
    } else if (const char* role = script ? RoleInScript(script.get(), logId) : nullptr) {
        log_.Refuse(std::string("it is ") + role);
        logId_ = logId;  // so that the line that names it fails as it would with the log open
    }
    log_.Say("------- QelGen V1.8 (2010.03.10)---------\n");

    if (!script) {
        log_.Say("Err: open link-script      <%s>.\n\n", argv[1]);
        std::fprintf(stderr, "qelgen: %s %s\n", argv[1], input.error().c_str());
        return LinkScriptOpenError;
    }
    log_.Say("Succ open link-script      <%s>.\n", argv[1]);
    return RunScript(script.get(), argv[1]);
}

int Linker::RunScript(std::FILE* script, const std::string& scriptName) {
    scriptId_ = platform::IdentityOf(fileno(script));
    // Kept, should a full disk close the log later.
    if (!logId_) logId_ = platform::IdentityOf(log_.fd());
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
            Abandon();
            return LinkUnknownCommand;
        }
        const int result = (this->*command->run)(line + 1 + std::strlen(command->keyword));
        // A failed write is told also when the command failed because of it.
        if (ReportWriteError() || result != 0) {
            log_.Say("Error on link-script at line %d.\n\n", lineNo);
            Abandon();
            return LinkCommandFailed;
        }
        lastLine = lineNo;
    }
    // A read error is no end of the script: the rest of it was never run.
    if (std::ferror(script)) {
        std::fprintf(stderr, "qelgen: cannot read %s: %s\n", scriptName.c_str(),
                     std::strerror(errno));
        log_.Say("Error on link-script at line %d.\n\n", lineNo);
        Abandon();
        return LinkCommandFailed;
    }
    // Data still buffered can fail to reach the disk only now, when the images are closed.
    CloseImages();
    if (ReportWriteError()) {
        log_.Say("Error on link-script at line %d.\n\n", lastLine);
        Abandon();
        return LinkCommandFailed;
    }
    const std::time_t now = std::time(nullptr);
    log_.Say("%s\n", std::ctime(&now));
    log_.Close();
    return LinkOk;
}

void Linker::Put(std::FILE* f, const void* data, size_t n) {
    if (WriteFailed()) return;
    if (std::fwrite(data, 1, n, f) != n) NoteWriteError(f);
}

void Linker::PutAt(std::FILE* f, long at, const void* data, size_t n, long back) {
    if (WriteFailed()) return;
    if (std::fseek(f, at, SEEK_SET) != 0) return NoteWriteError(f);
    Put(f, data, n);
    Flush(f);
    if (std::fseek(f, back, SEEK_SET) != 0) NoteWriteError(f);
}

void Linker::Flush(std::FILE* f) {
    if (WriteFailed()) return;
    if (std::fflush(f) != 0) NoteWriteError(f);
}

long Linker::LengthOf(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) NoteWriteError(f);
    return std::ftell(f);
}

const std::string& Linker::PathOf(std::FILE* f) const {
    return f == output_.file ? output_.path : duplicate_.path;
}

void Linker::NoteWriteError(std::FILE* f) {
    NoteWriteError(PathOf(f));
}

void Linker::SayCannotRead(const std::string& path) {
    std::fprintf(stderr, "qelgen: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
}

const char* Linker::RoleOf(const std::optional<platform::FileIdentity>& id,
                           std::initializer_list<Role> roles) {
    for (const Role& role : roles)
        if (platform::SameFile(id, role.id)) return role.name;
    return nullptr;
}

void Linker::NoteWriteError(const std::string& path) {
    if (WriteFailed()) return;
    writeError_ = path + ": " + std::strerror(errno);
}

bool Linker::ReportWriteError() {
    if (!WriteFailed()) return false;
    std::fprintf(stderr, "qelgen: cannot write %s\n", writeError_.c_str());
    return true;
}

void Linker::CloseImages() {
    for (Image* image : {&output_, &duplicate_}) {
        if (!image->file) continue;
        if (std::fclose(image->file) != 0) NoteWriteError(image->path);
        image->file = nullptr;
    }
}

void Linker::RemoveImage(Image& image) {
    // The file goes, not a symbolic link that led to it; and only the file this run made: never a
    // node or a file put in its place meanwhile.
    const std::string name = image.id ? platform::NameOfFile(image.path, *image.id) : "";
    if (!name.empty()) std::remove(name.c_str());
    image = Image{};
}

void Linker::RemoveImages() {
    RemoveImage(output_);
    RemoveImage(duplicate_);
}

void Linker::Abandon() {
    CloseImages();
    RemoveImages();
    log_.Close();
}

}  // namespace qelo
