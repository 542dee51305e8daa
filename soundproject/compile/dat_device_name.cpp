#include "soundproject/compile/dat_device_name.h"

#include <fcntl.h>

#include <cstdio>
#include <memory>

#include "platform/regular_file.h"

namespace {

constexpr long kHeaderSize = 32;
constexpr size_t kHeaderTextBytes = 512;

struct ChipTag {
    const char* tag;
    const char* model;
};

// Tried in this order; the 3K series writes its k in lower case in the image.
constexpr ChipTag kChipTags[] = {
    {"Qelo3k10", "Qelo3K10"}, {"Qelo3k21", "Qelo3K21"}, {"Qelo3k42", "Qelo3K42"},
    {"Qelo10", "Qelo10"},     {"Qelo21", "Qelo21"},     {"Qelo42", "Qelo42"},
    {"Qelo85", "Qelo85"},     {"Qelo341", "Qelo341"},
};

}  // namespace

std::string ReadDatDeviceName(const std::string& path) {
    // Only a regular file is an image: a FIFO would freeze the window until someone writes to it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        qelo::platform::RegularFile::Open(path, O_RDONLY).ReleaseToStdio("rb"), &std::fclose);
    if (!file || std::fseek(file.get(), kHeaderSize, SEEK_SET) != 0) return "";
    char bytes[kHeaderTextBytes];
    const size_t n = std::fread(bytes, 1, sizeof bytes, file.get());
    std::string text(bytes, n);
    text.resize(text.find('\0') == std::string::npos ? n : text.find('\0'));

    const size_t at = text.find("Qelo");
    if (at == std::string::npos) return "";
    for (const ChipTag& t : kChipTags)
        if (text.compare(at, std::char_traits<char>::length(t.tag), t.tag) == 0) return t.model;
    return "";
}

std::string RomSizeText(std::int32_t size) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<std::uint32_t>(size));
    return text;
}
