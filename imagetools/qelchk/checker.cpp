#include "imagetools/qelchk/checker.h"

#include <memory>

namespace qelo {
namespace {

constexpr int kDumpPiece = 64;

long LengthOf(std::FILE* f) {
    std::fseek(f, 0, SEEK_END);
    return std::ftell(f);
}

bool ReadValidHeader(std::FILE* image, ImageHeader& header) {
    return ReadImageHeader(image, header) && EncRangeValid(header);
}

// Computes the check sum over [0, romSize); false for an image with a bad header or range.
bool VerifyImage(std::FILE* image, int32_t romSize, SysInfoResult& result, uint16_t& stored) {
    const long length = LengthOf(image);
    ImageHeader header;
    if (!ReadValidHeader(image, header)) return false;
    CheckerComputeCheckSum(image, header, result, romSize, stored);
    std::fseek(image, length, SEEK_SET);
    return true;
}

}  // namespace

void DumpHeaderText(std::FILE* image, ToolLog& log) {
    const long length = LengthOf(image);
    ImageHeader header;
    if (!ReadValidHeader(image, header)) return;
    std::fseek(image, kImageHeaderSize, SEEK_SET);
    long remaining =
        header.HeaderOffset > kImageHeaderSize ? header.HeaderOffset - kImageHeaderSize : 0;
    log.Say("(========================<Header Begin>========================)\n");
    unsigned char piece[kDumpPiece];
    while (remaining > 0) {
        const size_t want = remaining < kDumpPiece ? static_cast<size_t>(remaining) : kDumpPiece;
        if (std::fread(piece, 1, want, image) != want) return;  // a short read ends the dump
        remaining -= static_cast<long>(want);
        bool wrote = false;
        for (size_t i = 0; i < want; i += 2) {
            // A header text of odd length shows its last byte alone.
            const bool single = i + 1 == want;
            if (piece[i] == 0xFF || (!single && piece[i + 1] == 0xFF)) continue;
            if (single)
                log.Say("%c", piece[i]);
            else
                log.Say("%c%c", piece[i], piece[i + 1]);
            wrote = true;
        }
        if (wrote) log.Say("\n");
    }
    log.Say("(========================<Header   End>========================)\n");
    std::fseek(image, length, SEEK_SET);
}

int CheckerMain(int argc, const char* const argv[]) {
    if (argc < 3 || argc > 4) {
        std::printf("Usage: %s qel-file romsize(hex) [log-fname]\n\n", argv[0]);
        return CheckUsageError;
    }
    ToolLog log;
    if (argc == 4) log.Open(argv[3]);
    const int32_t romSize = ParseHex(argv[2]);
    log.Say("------- QelChk V1.8 (2010.03.10)---------\n");

    // Opened for writing too, so that a write-protected image is refused.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> image(std::fopen(argv[1], "r+b"), &std::fclose);
    if (!image) {
        log.Say("[CheckSum:xxxx] Error QEL file <%s> !!\n\n", argv[1]);
        return CheckOpenError;
    }
    log.Say("Qel input: <%s>\n", argv[1]);
    DumpHeaderText(image.get(), log);

    SysInfoResult result;
    uint16_t stored = 0xFFFF;
    if (!VerifyImage(image.get(), romSize, result, stored)) {
        log.Say("[CheckSum:xxxx] Error QEL file <%s> !!\n\n", argv[1]);
        return CheckBadImage;
    }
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

}  // namespace qelo
