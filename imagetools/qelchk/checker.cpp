#include "imagetools/qelchk/checker.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file_identity.h"
#include "platform/regular_file.h"

namespace qelo {
namespace {

constexpr int kDumpChunk = 64;

bool ReadValidHeader(std::FILE* image, ImageHeader& header) {
    return ReadImageHeader(image, header) && EncRangeValid(header);
}

}  // namespace

bool DumpHeaderText(std::FILE* image, const ImageHeader& header, ToolLog& log) {
    std::fseek(image, kImageHeaderSize, SEEK_SET);
    long remaining =
        header.HeaderOffset > kImageHeaderSize ? header.HeaderOffset - kImageHeaderSize : 0;
    log.Say("(========================<Header Begin>========================)\n");
    unsigned char chunk[kDumpChunk];
    while (remaining > 0) {
        const size_t want = remaining < kDumpChunk ? static_cast<size_t>(remaining) : kDumpChunk;
        // The end of the file ends the dump; a read that fails ends the check.
        if (std::fread(chunk, 1, want, image) != want) return !std::ferror(image);
        remaining -= static_cast<long>(want);
        // One write a line; the text may hold any byte, a zero included.
        std::string line;
        for (size_t i = 0; i < want; i += 2) {
            // A header text of odd length shows its last byte alone.
            const size_t n = i + 1 == want ? 1 : 2;
            if (chunk[i] == 0xFF || (n == 2 && chunk[i + 1] == 0xFF)) continue;
            line.append(reinterpret_cast<const char*>(chunk + i), n);
        }
        if (!line.empty()) log.Write(line + "\n");
    }
    log.Say("(========================<Header   End>========================)\n");
    return true;
}

int CheckImage(std::FILE* image, const std::string& path, int32_t romSize, ToolLog& log) {
    log.Say("Qel input: <%s>\n", path.c_str());

    // An image that cannot be read is refused as one that cannot be opened, with the reason on
    // standard error: taking a failed read for the end of the image would check erased bytes.
    const auto readFailed = [&] {
        std::fprintf(stderr, "qelchk: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        log.Say("[CheckSum:xxxx] Error QEL file <%s> !!\n\n", path.c_str());
        return CheckOpenError;
    };
    // A bad image shows no header text, only the error line.
    ImageHeader header;
    if (!ReadValidHeader(image, header)) {
        if (std::ferror(image)) return readFailed();
        log.Say("[CheckSum:xxxx] Error QEL file <%s> !!\n\n", path.c_str());
        return CheckBadImage;
    }
    if (!DumpHeaderText(image, header, log)) return readFailed();
    SysInfoResult result;
    uint16_t stored = 0xFFFF;
    if (!CheckerComputeCheckSum(image, header, result, romSize, stored)) return readFailed();
    if (result.CheckSum != stored) {
        log.Say("Check Sum: [%04X] unmatched with[%04X]\n", result.CheckSum, stored);
        return CheckSumMismatch;
    }
    log.Say("Check Sum: [%04X] Verify OK.\n", result.CheckSum);
    if (result.HasFreqAdj)
        std::printf("Check OPT: Frequency Adj to %d.%d MHz.\n", result.FreqHz / 1000000,
                    (result.FreqHz % 1000000) / 100000);
    return CheckOk;
}

int CheckerMain(int argc, const char* const argv[]) {
    if (argc < 3 || argc > 4) {
        std::printf("Usage: %s qel-file romsize(hex) [log-fname]\n\n", argv[0]);
        return CheckUsageError;
    }
    // Opened for writing too, so that a write-protected image is refused; a FIFO so opened would
    // never end, so only a regular file is an image. Opened before the log is made, which must
    // not make a missing image.
    platform::RegularFile opened = platform::RegularFile::Open(argv[1], O_RDWR);
    ToolLog log("qelchk");
    // Without its log the checker runs all the same; only standard error says why.
    if (argc == 4 && !log.Open(argv[3]))
        std::fprintf(stderr, "qelchk: %s %s\n", argv[3], log.error().c_str());
    const int32_t romSize = ParseHex(argv[2]);
    // Looked at before the first line goes to the log, whose lines must not change the image.
    if (platform::SameFile(opened.identity(), platform::IdentityOf(log.fd())))
        log.Refuse("it is the image");
    log.Say("------- QelChk V1.8 (2010.03.10)---------\n");

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> image(opened.ReleaseToStdio("r+b"),
                                                          &std::fclose);
    if (!image) {
        log.Say("[CheckSum:xxxx] Error QEL file <%s> !!\n\n", argv[1]);
        std::fprintf(stderr, "qelchk: %s %s\n", argv[1], opened.error().c_str());
        return CheckOpenError;
    }
    return CheckImage(image.get(), argv[1], romSize, log);
}

}  // namespace qelo
