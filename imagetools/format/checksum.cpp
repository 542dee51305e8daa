#include <cstring>

#include "imagetools/format/image_format.h"

namespace qelo {
namespace {

constexpr int kFreqRecordFromEnd = 14;  // FreqRecord lies at L - 14
constexpr uint32_t kNoFillAbove = 0xFFFFFE;

struct ImageView {
    std::FILE* file;
    const ImageHeader& header;

    void SeekRom(int64_t address) const {
        std::fseek(file, static_cast<long>(header.HeaderOffset + address), SEEK_SET);
    }
    // Bytes the file lacks read as 0xFF, as in an erased chip; false when a read fails.
    bool Read8(uint8_t out[8]) const {
        std::memset(out, 0xFF, 8);
        ReadImageData(out, 8, file, header.HeaderOffset, header.EncStart, header.EncEnd);
        return !std::ferror(file);
    }
};

// The frequency option of a Level II block: marker 0xF0, f, and the complement of f. False when
// a read fails.
bool ReadFrequencyOption(const ImageView& image, SysInfoResult& result) {
    if (result.Level != SysInfoLevel2) return true;
    uint8_t rec[8];
    image.SeekRom(result.InfoLength - kFreqRecordFromEnd);
    if (!image.Read8(rec)) return false;
    if (rec[0] == 0xF0 && rec[1] == static_cast<uint8_t>(~rec[2])) {
        result.HasFreqAdj = 1;
        result.FreqHz = rec[1] * 100000;
    }
    return true;
}

int Compute(std::FILE* file, const ImageHeader& header, SysInfoResult& result, int32_t romSize,
            uint16_t* storedCheckSum) {
    const ImageView image{file, header};
    const bool checkerForm = storedCheckSum != nullptr;
    uint8_t head[8];

    // A read that fails is no end of the image: the sum would count erased bytes in its place.
    image.SeekRom(0);
    if (!image.Read8(head)) return 0;
    result.InfoLength = InfoLengthOf(static_cast<uint16_t>(head[0] | (head[1] << 8)));
    result.Level = InfoLevelOf(result.InfoLength);
    result.HasFreqAdj = 0;
    if (!ReadFrequencyOption(image, result)) return 0;

    uint32_t sum = 0;
    for (int i = 0; i < 6; ++i) sum += head[i];

    const int64_t L = result.InfoLength;
    if (checkerForm) {
        uint8_t raw[2];
        image.SeekRom(L - 2);
        if (std::fread(raw, 1, 2, file) == 2)
            *storedCheckSum = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
        else if (std::ferror(file))
            return 0;
    }

    uint8_t buffer[kImageChunk];
    const int64_t A = romSize;
    int64_t p = L;
    image.SeekRom(L);
    for (bool first = true;; first = false) {
        int64_t n = (p + kImageChunk > A) ? A - p : kImageChunk;
        if (n <= 0) break;
        // The checker realigns to the block grid after the System Information block.
        if (first && checkerForm && (L % 8) != 0 && (L % 8) < n) n = L % 8;
        const int got = ReadImageData(buffer, static_cast<int>(n), file, header.HeaderOffset,
                                      header.EncStart, header.EncEnd);
        if (std::ferror(file)) return 0;
        if (got <= 0) break;
        p += got;
        for (int i = 0; i < got; ++i) sum += buffer[i];
    }
    if (A <= static_cast<int64_t>(kNoFillAbove) && p < A)
        sum += static_cast<uint32_t>((A - p) * 0xFF);

    result.CheckSum = static_cast<uint16_t>(0x10000 - (sum & 0xFFFF));
    image.SeekRom(0);
    return 1;
}

}  // namespace

int ComputeCheckSum(std::FILE* file, const ImageHeader& header, SysInfoResult& result,
                    int32_t romSize) {
    return Compute(file, header, result, romSize, nullptr);
}

int CheckerComputeCheckSum(std::FILE* file, const ImageHeader& header, SysInfoResult& result,
                           int32_t romSize, uint16_t& storedCheckSum) {
    return Compute(file, header, result, romSize, &storedCheckSum);
}

}  // namespace qelo
