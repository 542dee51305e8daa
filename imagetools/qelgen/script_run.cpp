// The run of a link script: the script read once into its lines, what they name known before
// the first one runs, then each line's command in turn until one fails.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imagetools/qelgen/linker.h"
#include "platform/file_identity.h"
#include "platform/regular_file.h"

namespace qelo {
namespace {

constexpr int kLineRoom = 1024;  // 1023 characters and the terminator; longer lines split

// The files a line names: what the run reads, and the images it makes.
enum class Names { Nothing, Input, Image };

struct Command {
    const char* keyword;
    int (Linker::*run)(const char*);
    Names names;
};

const Command kCommands[] = {
    {"OutFile@", &Linker::OutFile, Names::Image},
    {"DupFile@", &Linker::DupFile, Names::Image},
    {"AddFile@", &Linker::AddFile, Names::Input},
    {"RomSize@", &Linker::RomSize, Names::Nothing},
    {"SetParm@", &Linker::SetParm, Names::Nothing},
    {"InfoDup@", &Linker::InfoDup, Names::Nothing},
    {"RomCopy@", &Linker::RomCopy, Names::Nothing},
    {"CheckSum@", &Linker::CheckSum, Names::Nothing},
};

// Line ends, tabs and other control bytes at the end go; so do bytes 0x80-0xFF, which are
// negative as signed characters. Blanks stay.
void StripLineEnd(char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && static_cast<signed char>(line[n - 1]) < 0x20) line[--n] = '\0';
}

// The command of a line, or nullptr when the line is none or its keyword is unknown.
const Command* CommandOf(const char* line) {
    if (line[0] != '%') return nullptr;
    for (const Command& c : kCommands)
        if (strncasecmp(line + 1, c.keyword, std::strlen(c.keyword)) == 0) return &c;
    return nullptr;
}

const char* ArgumentOf(const char* line, const Command& command) {
    return line + 1 + std::strlen(command.keyword);
}

bool SameStart(const char* arg, const char* word) {
    return strncasecmp(arg, word, 2) == 0;
}

// What the script names, from all its lines. Every line counts, also those after an unknown
// command: its files are the user's inputs all the same.
struct ScriptNames {
    std::vector<std::string> inputs;
    std::vector<std::string> images;
};

ScriptNames NamesIn(const std::vector<std::string>& lines) {
    ScriptNames names;
    for (const std::string& line : lines) {
        const Command* command = CommandOf(line.c_str());
        if (!command || command->names == Names::Nothing) continue;
        const auto name = QuotedArgument(ArgumentOf(line.c_str(), *command));
        if (!name || name->empty()) continue;
        (command->names == Names::Input ? names.inputs : names.images).push_back(*name);
    }
    return names;
}

// Whether one of names leads the kernel's walk to the file id.
bool OneLeadsTo(const std::vector<std::string>& names,
                const std::optional<platform::FileIdentity>& id) {
    for (const std::string& name : names)
        if (platform::SameFile(platform::IdentityOfPath(name), id)) return true;
    return false;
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
    // The script and the files it names are known before any output, the log included, is made:
    // a log of the script's name cannot make a missing script. A folder would read as an empty
    // script and a FIFO could block: only a regular file is one.
    platform::RegularFile input = platform::RegularFile::Open(argv[1], O_RDONLY);
    scriptId_ = input.identity();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(input.ReleaseToStdio("r"), &std::fclose);
    const Script script = file ? ReadScript(file.get()) : Script{};
    const ScriptNames named = NamesIn(script.lines);
    // Without its log the linker runs all the same; only standard error says why.
    if (logName && !log_.Open(logName))
        std::fprintf(stderr, "qelgen: %s %s\n", logName, log_.error().c_str());
    // Walked after the log is open, so that an input which only the log made is seen as the log.
    KnowInputs(named.inputs);
    // The log's lines must change none of the script's files; a log so left out keeps its role,
    // so that the line that names it fails as it would with the log open. Kept too, should a full
    // disk close the log later.
    const std::optional<platform::FileIdentity> logId = platform::IdentityOf(log_.fd());
    if (platform::SameFile(scriptId_, logId)) {
        log_.Refuse("it is the link script");
    } else {
        logId_ = logId;
        if (IsInput(logId))
            log_.Refuse("it is an input of the link script");
        else if (OneLeadsTo(named.images, logId))
            log_.Refuse("it is an image of the link script");
    }
    log_.Say("------- QelGen V1.8 (2010.03.10)---------\n");

    if (!file) {
        log_.Say("Err: open link-script      <%s>.\n\n", argv[1]);
        std::fprintf(stderr, "qelgen: %s %s\n", argv[1], input.error().c_str());
        return LinkScriptOpenError;
    }
    log_.Say("Succ open link-script      <%s>.\n", argv[1]);
    return RunLines(script, argv[1]);
}

int Linker::RunScript(std::FILE* file, const std::string& scriptName) {
    scriptId_ = platform::IdentityOf(fileno(file));
    logId_ = platform::IdentityOf(log_.fd());
    const Script script = ReadScript(file);
    KnowInputs(NamesIn(script.lines).inputs);
    return RunLines(script, scriptName);
}

Linker::Script Linker::ReadScript(std::FILE* file) {
    Script script;
    char line[kLineRoom];
    while (std::fgets(line, sizeof line, file)) {
        StripLineEnd(line);
        script.lines.emplace_back(line);
    }
    if (std::ferror(file)) script.unreadReason = std::strerror(errno);
    return script;
}

void Linker::KnowInputs(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (const auto id = platform::IdentityOfPath(name)) inputs_.push_back(*id);
}

int Linker::RunLines(const Script& script, const std::string& scriptName) {
    stdoutId_ = platform::IdentityOf(STDOUT_FILENO);
    stderrId_ = platform::IdentityOf(STDERR_FILENO);
    int lastLine = 0;
    for (size_t i = 0; i < script.lines.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        const char* line = script.lines[i].c_str();
        if (line[0] != '%') continue;
        const Command* command = CommandOf(line);
        if (!command) {
            log_.Say("Unknow script at line %d.\n\n", lineNo);
            Abandon();
            return LinkUnknownCommand;
        }
        const int result = (this->*command->run)(ArgumentOf(line, *command));
        // A failed write is told also when the command failed because of it.
        if (ReportWriteError() || result != 0) {
            log_.Say("Error on link-script at line %d.\n\n", lineNo);
            Abandon();
            return LinkCommandFailed;
        }
        lastLine = lineNo;
    }
    // A read error is no end of the script: the rest of it was never run.
    if (!script.unreadReason.empty()) {
        std::fprintf(stderr, "qelgen: cannot read %s: %s\n", scriptName.c_str(),
                     script.unreadReason.c_str());
        log_.Say("Error on link-script at line %zu.\n\n", script.lines.size() + 1);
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

}  // namespace qelo
