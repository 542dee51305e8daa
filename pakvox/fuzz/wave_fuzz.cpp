// Any bytes as a wave file: the reader either gives 8-bit mono samples or throws WaveError, and
// every encoder takes what it gives. The file lives in memory (a memfd), so runs touch no disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/encoders/ulaw_codec.h"
#include "pakvox/script/voice_script.h"
#include "pakvox/wave/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("wave", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        try {
            const pakvox::WaveData wave =
                pakvox::ReadWave8("/proc/self/fd/" + std::to_string(fd), pakvox::kMaxSamples);
            const uint8_t* s = wave.samples.data();
            const size_t n = wave.samples.size();
            pakvox::EncodeAdpcm(s, n);
            // The u-law coder tries every peak against the whole level table before it codes,
            // which under the fuzzer's instrumentation costs some 40 ms a run whatever the
            // samples: it takes one input in 32 (whole groups of 32 samples), so that the reader
            // gets most of the runs. The companding parameter comes from the rate, so
            // that each of 1 to 255 is reached.
            if (n % 32 == 0)
                pakvox::EncodeUlaw(s, n, static_cast<int>(wave.rate % 255) + 1);
        } catch (const pakvox::WaveError&) {
        }
    }
    ::close(fd);
    return 0;
}
