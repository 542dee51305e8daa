#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/unique_fd.h"

namespace qelo::platform {
namespace {

// Random letters and digits, from the kernel's generator; empty with errno when it has none.
std::string RandomLetters() {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t random[16];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return "";
    std::string letters;
    for (const uint8_t r : random) letters += Letters[r % (sizeof Letters - 1)];
    return letters;
}

}  // namespace

std::string WriteNewFile(int folder, const std::string& prefix, const std::string& suffix,
                         const void* bytes, size_t n, std::string& name) {
    UniqueFd fd;
    // Another name is tried only when one was taken, which is never by chance.
    for (int attempt = 0; !fd && attempt < 10; ++attempt) {
        const std::string letters = RandomLetters();
        if (letters.empty()) return std::strerror(errno);
        name = prefix + letters + suffix;
        fd.reset(::openat(folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST) return std::strerror(errno);
    }
    if (!fd) return std::strerror(EEXIST);
    const auto* from = static_cast<const char*>(bytes);
    bool ok = true;
    while (ok && n > 0) {
        const ssize_t w = ::write(fd.get(), from, n);
        if (w < 0 && errno == EINTR) continue;
        if (w == 0) errno = EIO;
        ok = w > 0;
        if (ok) {
            from += w;
            n -= static_cast<size_t>(w);
        }
    }
    ok = ok && ::fsync(fd.get()) == 0 && fd.Close();
    if (ok) return "";
    const std::string reason = std::strerror(errno);
    ::unlinkat(folder, name.c_str(), 0);
    return reason;
}

}  // namespace qelo::platform
