// Comparison of chip bytes against the ROM image or the blank value, under the compare flags.
#include <array>
#include <cerrno>
#include <vector>

#include "writer/streams/block_stream.h"

namespace qelo::writer {

int BlockStreams::ReadImageChunk(uint8_t* buffer, int n, std::FILE* image, int32_t& start) {
    errno = 0;
    const int got = ReadImageDataEx(buffer, n, image, header_.HeaderOffset, header_.EncStart,
                                    header_.EncEnd, start);
    // A read that fails is no end of the image: the stream must not pass for complete.
    if (std::ferror(image)) {
        if (imageReadError_ == 0) imageReadError_ = errno ? errno : EIO;
        return -1;
    }
    if (got < n && std::feof(image) && imageEndedAt_ < 0) imageEndedAt_ = start + got;
    return got;
}

bool BlockStreams::CompareChunk(const uint8_t* chip, size_t size, size_t count, std::FILE* image,
                                int& errorCount, int flags, uint16_t infoLength) {
    const int n = static_cast<int>(size * count);
    const int L = infoLength;
    if (!image) {
        for (int i = 0; i < n; ++i) {
            const int p = comparePosition_ + i;
            if (flags != 0 && p >= L - 10 && p <= L - 7) continue;
            if (chip[i] != 0xFF) ++errorCount;
        }
        return true;
    }
    // A stream's chunk fits on the stack; only a larger caller's range needs the heap.
    std::array<uint8_t, ChunkSize> chunk;
    std::vector<uint8_t> large;
    uint8_t* expected = chunk.data();
    if (n > ChunkSize) {
        large.resize(static_cast<size_t>(n));
        expected = large.data();
    }
    int32_t start = 0;
    if (n > 0 && ReadImageChunk(expected, n, image, start) < n) return false;
    if (n > 0 && start != comparePosition_) {
        std::fprintf(out_, "Fatel Error !!\n");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const int p = comparePosition_ + i;
        const uint8_t b = chip[i];
        if ((flags & CmpRequireMarker) && p == L - 8) {
            if (b == SlaveMarker) continue;
            ++errorCount;
        }
        if ((flags & CmpAcceptMarker) && p == L - 8) {
            if (b == SlaveMarker || b == 0xFF) continue;
            ++errorCount;
        }
        if ((flags & CmpSkipOptionBytes) && (p == L - 10 || p == L - 9)) continue;
        if ((flags & CmpSkipResCode) && p == L - 11) continue;
        if (b != expected[i]) ++errorCount;
    }
    return true;
}

}  // namespace qelo::writer
