/*
 * Serves libsndfile's virtual file calls from a RegularFile. The position is kept here and passed
 * to each ReadAt, so Seek only changes a number and Read moves it on by the bytes it got.
 */
#include "pakvox/wave/wave_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace pakvox {
namespace {

WaveSource& Of(void* user) {
    return *static_cast<WaveSource*>(user);
}

}  // namespace

sf_count_t WaveSource::Length(void* user) {
    return Of(user).file.size();
}

// Going past the end is allowed; only a negative or overflowing position is refused. From position
// 100, an offset of -100 lands on 0 and -101 gives -1.
sf_count_t WaveSource::Seek(sf_count_t offset, int whence, void* user) {
    WaveSource& source = Of(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = source.position;
    else if (whence == SEEK_END)
        base = source.file.size();
    else if (whence != SEEK_SET)
        return -1;
    // A negative position would make ReadAt read on from the descriptor's own offset.
    if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base) return -1;
    source.position = base + offset;
    return source.position;
}

sf_count_t WaveSource::Read(void* bytes, sf_count_t count, void* user) {
    WaveSource& source = Of(user);
    const ssize_t n = source.file.ReadAt(source.position, bytes,
                                         static_cast<size_t>(std::max<sf_count_t>(count, 0)));
    if (n < 0) {
        // Keeps the first errno, as later reads may fail for another reason. The caller must check
        // readError, because the 0 returned looks like the end of the file.
        if (source.readError == 0) source.readError = errno;
        return 0;
    }
    source.position += n;
    return n;
}

sf_count_t WaveSource::Write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t WaveSource::Tell(void* user) {
    return Of(user).position;
}

}  // namespace pakvox
