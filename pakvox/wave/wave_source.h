// A wave file as libsndfile reads it: through calls of ours, so that a read that fails is told
// from the end of the file, which libsndfile takes it for.
#pragma once

#include <sndfile.h>

#include <utility>

#include "platform/regular_file.h"

namespace pakvox {

// The calls of SF_VIRTUAL_IO, each taking the source as its user data. They keep to lseek's
// terms, which libsndfile expects: a seek returns the new position, or -1 (the position kept)
// where the position would lie before the start.
struct WaveSource {
    explicit WaveSource(qelo::platform::RegularFile opened) : file(std::move(opened)) {}
    qelo::platform::RegularFile file;
    sf_count_t position = 0;
    int readError = 0;  // errno of the first read that failed

    static sf_count_t Length(void* user);
    static sf_count_t Seek(sf_count_t offset, int whence, void* user);
    static sf_count_t Read(void* bytes, sf_count_t count, void* user);
    static sf_count_t Write(const void* bytes, sf_count_t count, void* user);
    static sf_count_t Tell(void* user);
};

}  // namespace pakvox
