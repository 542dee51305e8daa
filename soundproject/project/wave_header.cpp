/*
 * Decides whether a file is an acceptable wave and reads the two figures shown for it. The
 * acceptance test compares bytes at fixed offsets in the first 36, while the data size comes from
 * a walk over the chunks, so a file with extra chunks can pass and still be measured correctly.
 * Each function opens the path anew and keeps no state, so a file that changes between calls can
 * give answers that do not belong together.
 */
#include "soundproject/project/wave_header.h"

#include <fcntl.h>

#include <array>
#include <cstring>

#include "platform/regular_file.h"

namespace {

// The top byte is widened to unsigned before its shift, since a value of 128 or more would
// otherwise move into the sign bit of an int.
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

int CheckWavHeaderBytes(const std::uint8_t* bytes, std::size_t size) {
    struct ByteTest {
        std::size_t offset;
        std::uint8_t expected;
    };
    static constexpr ByteTest kTests[] = {{0, 'R'},  {1, 'I'},  {2, 'F'},  {3, 'F'},  {8, 'W'},
                                          {9, 'A'},  {10, 'V'}, {11, 'E'}, {12, 'f'}, {13, 'm'},
                                          {14, 't'}, {15, ' '}, {20, 1},   {21, 0},   {22, 1},
                                          {23, 0},   {34, 8},   {35, 0}};
    constexpr int kCount = static_cast<int>(sizeof kTests / sizeof kTests[0]);
    if (!bytes || size < 36) return kCount;
    int failed = 0;
    for (const ByteTest& t : kTests)
        if (bytes[t.offset] != t.expected) ++failed;
    return failed;
}

int CheckWavHeader(const std::string& path) {
    std::array<std::uint8_t, 36> head{};
    // Only a regular file is a wave: a FIFO would block the window until someone writes to it.
    qelo::platform::RegularFile in = qelo::platform::RegularFile::Open(path, O_RDONLY);
    const ssize_t got = in.Read(head.data(), head.size());
    // A failed read counts as length 0; cast directly, -1 would become a huge size and get past
    // the length check.
    return CheckWavHeaderBytes(head.data(), got < 0 ? 0 : static_cast<std::size_t>(got));
}

std::uint32_t ReadWavSampleRate(const std::string& path) {
    std::uint8_t value[4];
    // The file may have become a FIFO since it was added; it must not block the window now.
    const qelo::platform::RegularFile in = qelo::platform::RegularFile::Open(path, O_RDONLY);
    if (in.ReadAt(24, value, sizeof value) != sizeof value) return 0;
    return Le32(value);
}

std::uint32_t ReadWavDataSize(const std::string& path) {
    const qelo::platform::RegularFile in = qelo::platform::RegularFile::Open(path, O_RDONLY);
    if (!in.ok()) return 0;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(in.size());
    // 64-bit positions keep a chunk length near 4 GiB from wrapping. Each round moves on by at
    // least 8 bytes, so the walk ends even on chunks of length 0.
    std::uint64_t pos = 12;
    while (pos + 8 <= fileSize) {
        std::uint8_t chunk[8];
        if (in.ReadAt(static_cast<off_t>(pos), chunk, sizeof chunk) != sizeof chunk) return 0;
        const std::uint32_t size = Le32(chunk + 4);
        const std::uint64_t body = pos + 8;
        if (std::memcmp(chunk, "data", 4) == 0)
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, fileSize - body));
        // Chunks are padded to an even length.
        pos = body + size + (size & 1);
    }
    return 0;
}
