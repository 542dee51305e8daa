#include <strings.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "imagetools/format/image_format.h"
#include "imagetools/qelgen/linker.h"

namespace qelo {
namespace {

// = and a double quote, ..., a closing double quote, at least 3 characters.
bool HasQuotedForm(const char* arg) {
    const size_t n = std::strlen(arg);
    return n >= 3 && arg[0] == '=' && arg[1] == '"' && arg[n - 1] == '"';
}

// An address of the script must be one of a chip; the reason goes to standard error, beside the
// script's own line message.
bool InChipAddressSpace(const char* what, int32_t address) {
    if (static_cast<uint32_t>(address) <= kLastChipAddress) return true;
    std::fprintf(stderr, "qelgen: %s address %X lies beyond the chips' 24-bit address space\n",
                 what, static_cast<unsigned>(address));
    return false;
}

}  // namespace

std::optional<std::string> QuotedArgument(const char* arg) {
    if (!HasQuotedForm(arg)) return std::nullopt;
    return std::string(arg + 2, std::strlen(arg) - 3);
}

int Linker::OutFile(const char* arg) {
    const auto name = QuotedArgument(arg);
    if (!name || name->empty()) {
        log_.Say("Unknow output filename\n");
        return -1;
    }
    if (!RetireImage(output_)) return -2;
    if (!CreateImage(output_, *name)) {
        log_.Say("Err: Open output file      <%s>.\n", name->c_str());
        return -2;
    }
    log_.Say("Succ open output file      <%s>.\n", name->c_str());
    return 0;
}

int Linker::DupFile(const char* arg) {
    const auto name = QuotedArgument(arg);
    if (name && name->empty()) return 0;  // explicitly no duplicate
    if (!name) {
        log_.Say("Unknow Duplicate output filename %s\n", arg);
        return -1;
    }
    if (!RetireImage(duplicate_)) return -2;
    if (!CreateImage(duplicate_, *name)) {
        log_.Say("Err: Open duplicate output <%s>.\n", name->c_str());
        return -2;
    }
    log_.Say("Succ open duplicate output <%s>.\n", name->c_str());
    return 0;
}

int Linker::RomSize(const char* arg) {
    const auto text = QuotedArgument(arg);
    if (!text) return -1;
    // Unlike ParseHex, every character between the quotes must be a digit.
    for (char c : *text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            romSize_ = kRomSizeNotSet;
            return -1;
        }
    }
    romSize_ = ParseHex(text->c_str());
    log_.Say("Setting Variable RomSize = %X (Hex)\n", static_cast<unsigned>(romSize_));
    return 0;
}

int Linker::SetParm(const char* arg) {
    if (std::strncmp(arg, "=\"[", 3) != 0) return -1;
    const char* valueMark = std::strstr(arg + 3, "]=");
    if (!valueMark) return -1;
    const int32_t address = ParseHex(arg + 3);
    const uint8_t value = static_cast<uint8_t>(ParseHex(valueMark + 2));
    // Beyond every chip the byte would only blow the image up to gigabytes; before the start of
    // the file (a negative address) it would be lost.
    if (!InChipAddressSpace("parameter", address)) return -1;
    const long offset = static_cast<long>(address) + linkHeaderOffset_;
    log_.Say("SetParameter               [%06x] = %02x with header offset %xh.\n",
             static_cast<unsigned>(address), value, static_cast<unsigned>(linkHeaderOffset_));
    // The write position then stands at the end of the file as it was before this write.
    ForEachImage([&](std::FILE* f) { PutAt(f, offset, &value, 1, LengthOf(f)); });
    return 0;
}

int Linker::CopyBlock(const char* arg, int32_t base) {
    // Each mark must be there and have at least one character after it.
    const char* at = arg;
    int32_t v[4];
    const char marks[4] = {'[', ':', '[', ':'};
    for (int i = 0; i < 4; ++i) {
        at = std::strchr(at, marks[i]);
        if (!at || at[1] == '\0') return -1;
        ++at;
        v[i] = ParseHex(at);
    }
    for (int32_t address : v)
        if (!InChipAddressSpace("copy", address)) return -1;
    const int32_t s1 = v[0], e1 = v[1], s2 = v[2], e2 = v[3];
    if (!(s1 <= e1 && s2 <= e2) || int64_t{e1} - s1 != int64_t{e2} - s2 || int64_t{e1} - s1 > 1024)
        return -1;
    const size_t n = static_cast<size_t>(int64_t{e1} - s1 + 1);
    std::vector<uint8_t> buffer(n);
    int result = 0;
    ForEachImage([&](std::FILE* f) {
        if (result != 0) return;
        // What is still buffered is written before the copy reads: its failure is a write's.
        Flush(f);
        if (WriteFailed()) {
            result = -1;
            return;
        }
        const long position = std::ftell(f);
        const long from = static_cast<long>(base) + s1, to = static_cast<long>(base) + s2;
        // A seek before the start of the file fails; the copy must not then read or write
        // wherever the file happens to stand.
        if (from < 0 || to < 0 || std::fseek(f, from, SEEK_SET) != 0) {
            result = -1;
            return;
        }
        // Beyond the end the copy fails by itself; a read that fails also says why.
        if (std::fread(buffer.data(), 1, n, f) != n) {
            if (std::ferror(f)) SayCannotRead(PathOf(f));
            result = -1;
            return;
        }
        PutAt(f, to, buffer.data(), n, position);
    });
    if (result != 0) return result;
    log_.Say("Information Duplication    [%X:%X] -> [%X:%X] with header offset %xh.\n",
             static_cast<unsigned>(s1), static_cast<unsigned>(e1), static_cast<unsigned>(s2),
             static_cast<unsigned>(e2), static_cast<unsigned>(base));
    return 0;
}

int Linker::CheckSum(const char* arg) {
    if (strcasecmp(arg, "=\"Generate\"") != 0) return -1;
    std::FILE* target = output_.file ? output_.file : duplicate_.file;
    if (!target) return -2;
    const long length = LengthOf(target);
    if (WriteFailed()) return -2;
    ImageHeader header;
    // A header offset below the header itself would put the check sum outside the file.
    if (!ReadImageHeader(target, header) || !EncRangeValid(header) ||
        header.HeaderOffset < kImageHeaderSize) {
        if (std::ferror(target)) SayCannotRead(PathOf(target));
        log_.Say("Error QEL file !!\n\n");
        return -3;
    }
    const int32_t A = static_cast<uint32_t>(romSize_) <= 0x1000000u
                          ? romSize_ - header.HeaderOffset
                          : static_cast<int32_t>(length - header.HeaderOffset);
    SysInfoResult result;
    // An image that cannot be read is refused as one that is no image.
    if (!ComputeCheckSum(target, header, result, A)) {
        SayCannotRead(PathOf(target));
        log_.Say("Error QEL file !!\n\n");
        return -3;
    }
    if (result.HasFreqAdj) {
        const int tenths = result.FreqHz / 100000;  // standard output only, not the log
        std::printf("System Information Level II define frequency Adj to %d.%d MHz.\n", tenths / 10,
                    tenths % 10);
    }
    log_.Say("System Information CheckSum     = %4X (Hex).\n", result.CheckSum);
    const uint8_t stored[2] = {static_cast<uint8_t>(result.CheckSum),
                               static_cast<uint8_t>(result.CheckSum >> 8)};
    const long at = static_cast<long>(header.HeaderOffset) + result.InfoLength - 2;
    ForEachImage([&](std::FILE* f) { PutAt(f, at, stored, 2, std::ftell(f)); });
    if (std::fseek(target, length, SEEK_SET) != 0) NoteWriteError(target);
    return 0;
}

}  // namespace qelo
