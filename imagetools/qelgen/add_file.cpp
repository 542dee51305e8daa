#include <fcntl.h>
#include <strings.h>

#include <cstring>
#include <memory>

#include "imagetools/format/image_format.h"
#include "imagetools/qelgen/linker.h"
#include "platform/regular_file.h"

namespace qelo {
namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Voice data in ".dpm" form may end in erased (0xFF) bytes that need not fit into the chip.
bool IsDpmInput(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".dpm") == 0;
}

enum class Tail { None, AllErased, Truncated };

}  // namespace

int Linker::AddFile(const char* arg) {
    const auto name = QuotedArgument(arg);
    if (!name || name->empty()) {
        log_.Say("Unknow input filename\n");
        return -1;
    }
    // Opened for writing too, so that an input that cannot be written is refused; a FIFO so
    // opened would never end, so only a regular file is an input.
    platform::RegularFile opened = platform::RegularFile::Open(*name, O_RDWR);
    FilePtr input(opened.ReleaseToStdio("r+b"), &std::fclose);
    if (!input) {
        log_.Say("input file open error.\n");
        std::fprintf(stderr, "qelgen: %s %s\n", name->c_str(), opened.error().c_str());
        return -2;
    }
    // A file that the run writes would be read while it grows, or would take the log's lines.
    if (const char* role = RoleOf(opened.identity(),
                                  {{output_.id, "the image being written"},
                                   {duplicate_.id, "the duplicate being written"},
                                   {logId_, "the log"}})) {
        log_.Say("input file open error.\n");
        std::fprintf(stderr, "qelgen: cannot read %s: it is %s\n", name->c_str(), role);
        return -2;
    }
    // A read that fails is no end of the input: the input is refused as one that cannot be opened.
    const auto readFailed = [&] {
        SayCannotRead(*name);
        log_.Say("input file open error.\n");
        return -2;
    };
    if (!output_.file) {
        log_.Say("There is no output.\n");
        return -3;
    }

    if (firstAddFile_) {
        ImageHeader header;
        const bool valid = ReadImageHeader(input.get(), header);
        if (std::ferror(input.get())) return readFailed();
        if (valid && EncRangeValid(header) && static_cast<uint32_t>(romSize_) <= 0xFFFFFFu) {
            romSize_ += header.HeaderOffset;
            linkHeaderOffset_ = header.HeaderOffset;
            log_.Say("Setting Variable MaxSize = %x (Hex) {Header+Rom}\n",
                     static_cast<unsigned>(romSize_));
        }
        std::fseek(input.get(), std::ftell(output_.file), SEEK_SET);
        firstAddFile_ = false;
    } else {
        std::fseek(input.get(), 0, SEEK_SET);
    }

    const bool dpm = IsDpmInput(*name);
    const uint32_t limit = static_cast<uint32_t>(romSize_);
    uint8_t buffer[kImageChunk];
    Tail tail = Tail::None;
    long cutAt = 0;
    for (;;) {
        // A limit lowered below what is already appended leaves no room rather than wrapping.
        const uint32_t room = appendedTotal_ < limit ? limit - appendedTotal_ : 0;
        const size_t n = room > kImageChunk ? kImageChunk : room;
        if (n > 0) {
            const size_t got = std::fread(buffer, 1, n, input.get());
            if (got != n && std::ferror(input.get())) return readFailed();
            appendedTotal_ += static_cast<uint32_t>(got);
            if (got == 0) break;
            ForEachImage([&](std::FILE* f) { Put(f, buffer, got); });
            if (got != n) break;
            continue;
        }
        cutAt = std::ftell(input.get());
        for (int c; (c = std::fgetc(input.get())) != EOF;) {
            if (dpm && c == 0xFF) {
                tail = Tail::AllErased;
                continue;
            }
            tail = warningSwitch_ ? Tail::Truncated : Tail::None;
            break;
        }
        if (std::ferror(input.get())) return readFailed();
        break;
    }
    input.reset();
    Flush(output_.file);

    if (tail == Tail::Truncated) return AnswerTruncation(*name, cutAt);
    log_.Say("Append file .............. <%s>.\n", name->c_str());
    if (tail == Tail::AllErased && warningSwitch_)
        log_.Say("       Note: Truncate from addr %lxh.(All data are 0xff)\n",
                 static_cast<unsigned long>(cutAt));
    return 0;
}

int Linker::AnswerTruncation(const std::string& name, long cutAt) {
    log_.SayToStderr("Append file .............. <%s>.\n", name.c_str());
    log_.SayToStderr("       Warning: Voice Too Long, Truncate from addr %lxh.\n",
                     static_cast<unsigned long>(cutAt));
    std::fputs("       Do you want to continue  (Press: Y=Yes / others=No)? _ ", stderr);
    std::fflush(stderr);
    // A function or arrow key arrives as one code 0 (its whole sequence read), which is a No.
    const std::optional<int> key = keys_();
    std::fflush(stdout);
    std::fputc('\n', stderr);
    if (!key) {
        // The workbench hides the console; waiting for a key there would hang the compile.
        log_.SayToStderr("       No terminal to answer the question: taken as No.\n");
        return -4;
    }
    return (*key == 'Y' || *key == 'y') ? 0 : -4;
}

}  // namespace qelo
