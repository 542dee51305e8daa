// Images made in a temporary file, for the library's own tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imagetools/builder/image_builder.h"
#include "imagetools/format/image_format.h"

namespace qelo::support {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

inline FilePtr OpenBytes(const std::vector<uint8_t>& bytes) {
    FilePtr f(std::tmpfile(), &std::fclose);
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    return f;
}

// A read-only stream of bytes whose reads fail with EIO from offset failAt on, as on a disk with a
// bad sector; seeks work everywhere.
inline FilePtr BytesFailingFrom(std::vector<uint8_t> bytes, size_t failAt) {
    struct Source {
        std::vector<uint8_t> bytes;
        size_t failAt;
        size_t at = 0;
    };
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buf, size_t size) -> ssize_t {
        auto* s = static_cast<Source*>(cookie);
        if (s->at >= s->failAt) {
            errno = EIO;
            return -1;
        }
        const size_t end = std::min(s->failAt, s->bytes.size());
        const size_t n = s->at < end ? std::min(size, end - s->at) : 0;
        std::memcpy(buf, s->bytes.data() + s->at, n);
        s->at += n;
        return static_cast<ssize_t>(n);
    };
    io.seek = [](void* cookie, off64_t* offset, int whence) {
        auto* s = static_cast<Source*>(cookie);
        const off64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<off64_t>(s->at)
                                                  : static_cast<off64_t>(s->bytes.size());
        if (base + *offset < 0) {
            errno = EINVAL;
            return -1;
        }
        s->at = static_cast<size_t>(base + *offset);
        *offset = static_cast<off64_t>(s->at);
        return 0;
    };
    io.close = [](void* cookie) {
        std::unique_ptr<Source>(static_cast<Source*>(cookie)).reset();
        return 0;
    };
    auto source = std::make_unique<Source>(Source{std::move(bytes), failAt});
    std::FILE* f = ::fopencookie(source.get(), "r", io);
    if (f) source.release();
    return FilePtr(f, &std::fclose);
}

// ROM content whose bytes all differ from their neighbours, so that any misplaced byte shows.
inline std::vector<uint8_t> PatternRom(size_t size, const std::vector<uint8_t>& sysInfo) {
    std::vector<uint8_t> rom(size);
    for (size_t i = 0; i < size; ++i) rom[i] = static_cast<uint8_t>(i * 7 + 3);
    std::copy(sysInfo.begin(), sysInfo.end(), rom.begin());
    return rom;
}

// A path that cannot be opened for writing: path itself made read-only (and left so: name a file
// that nothing writes later), or, where the user's rights ignore file modes (root), a kernel file
// that refuses writing to everyone. Empty when there is none.
inline std::string ReadOnlyFile(const std::string& path) {
    chmod(path.c_str(), 0444);
    for (const std::string& candidate : {path, std::string("/sys/kernel/notes")}) {
        if (std::FILE* f = std::fopen(candidate.c_str(), "r+b")) {
            std::fclose(f);
            continue;
        }
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace qelo::support
