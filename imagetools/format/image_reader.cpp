/*
 * Delivers image bytes in up to three stages, as the file position passes the plain data before
 * the enciphered range, the range itself and the plain data after it. The stages share the
 * position p, the delivered count d and the remainder r, which must advance together.
 */
#include <algorithm>

#include "imagetools/format/block_cipher.h"  // keys are built on the first block
#include "imagetools/format/image_format.h"

namespace qelo {

int ReadImageData(uint8_t* buffer, int count, std::FILE* file, int32_t base, int32_t encStart,
                  int32_t encEnd, int32_t* startOut) {
    // Positions are 64-bit so that a hostile header cannot overflow the arithmetic.
    int64_t p = static_cast<int64_t>(std::ftell(file)) - base;
    if (startOut) *startOut = static_cast<int32_t>(p);
    if (((static_cast<int64_t>(encEnd) - encStart) & 7) != 0) return 0;

    int64_t r = count;
    int d = 0;
    auto readPlain = [&](int64_t want) {
        const size_t got = std::fread(buffer + d, 1, static_cast<size_t>(want), file);
        p += static_cast<int64_t>(got);
        d += static_cast<int>(got);
        r -= static_cast<int64_t>(got);
        return static_cast<int64_t>(got) == want;
    };

    while (r > 0 && p < encStart) {
        if (!readPlain(std::min<int64_t>({r, kImageChunk, encStart - p}))) return d;
    }
    // A block is deciphered whole into the buffer, so fewer than 8 wanted bytes cannot be served:
    // 20 bytes asked at the start of a 64-byte range deliver 16.
    while (r > 7 && p >= encStart && p < encEnd) {
        uint8_t block[8] = {};
        const size_t got = std::fread(block, 1, 8, file);
        // Takes the block's own ROM address, so it must run before p advances.
        DecryptImageBlock(block, buffer + d, static_cast<int32_t>(p));
        p += static_cast<int64_t>(got);
        d += static_cast<int>(got);
        r -= static_cast<int64_t>(got);
        if (got != 8) return d;
    }
    while (r > 0 && p >= encEnd) {
        if (!readPlain(std::min<int64_t>(r, kImageChunk))) return d;
    }
    return d;
}

}  // namespace qelo
