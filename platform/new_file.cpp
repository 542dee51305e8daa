/*
 * Creates files under random names and writes their content through to the disk. WriteNewFile runs
 * the whole path: CreateNewFile draws up to ten names from RandomLetters for an exclusive open,
 * WriteAll fills the file, and a failure after creation removes it. Errors travel in errno, so it
 * must be read before another call can change it.
 */
#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qelo::platform {

std::string RandomLetters(size_t count) {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<uint8_t> random(count);
    if (::getrandom(random.data(), count, 0) != static_cast<ssize_t>(count)) return "";
    std::string letters;
    // sizeof counts the terminating NUL, so 1 is taken off: the index runs from 0 to 61.
    for (const uint8_t r : random) letters += Letters[r % (sizeof Letters - 1)];
    return letters;
}

UniqueFd CreateNewFile(int folder, const std::string& prefix, const std::string& suffix,
                       std::string& name) {
    // Another name is tried only when one was taken, which is never by chance.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string letters = RandomLetters(16);
        if (letters.empty()) return UniqueFd();
        name = prefix + letters + suffix;
        UniqueFd fd(::openat(folder, name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return UniqueFd();
}

bool WriteAll(int fd, const void* bytes, size_t n) {
    const auto* from = static_cast<const char*>(bytes);
    for (off_t at = 0; n > 0;) {
        const ssize_t w = ::pwrite(fd, from, n, at);
        if (w < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno; EIO gives the caller a reason.
        if (w == 0) errno = EIO;
        if (w <= 0) return false;
        from += w;
        at += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::string WriteNewFile(int folder, const std::string& prefix, const std::string& suffix,
                         const void* bytes, size_t n, std::string& name) {
    UniqueFd fd = CreateNewFile(folder, prefix, suffix, name);
    if (!fd) return std::strerror(errno);
    // fsync and close count as part of the write, because a delayed error may show only there.
    if (WriteAll(fd.get(), bytes, n) && ::fsync(fd.get()) == 0 && fd.Close()) return "";
    // Saved first, since unlinkat may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::unlinkat(folder, name.c_str(), 0);
    return reason;
}

}  // namespace qelo::platform
