/*
 * Derives a sound's encoded size from n by its type: 100 gives 52 as ADPCM and 74 as u-Law; other
 * types give 0.
 */
#include "soundproject/project/sound_sizes.h"

std::uint32_t AdpcmSize(std::uint32_t n) {
    return n / 8 * 4 + 4;
}

std::uint32_t UlawSize(std::uint32_t n) {
    const std::uint32_t c = n / 8 * 5 + 5;
    return c % 9 == 0 ? c : c + 9;
}

std::uint32_t EncodedSize(const std::string& type, std::uint32_t n) {
    if (type == kPcmType) return n;
    if (type == kAdpcmType) return AdpcmSize(n);
    if (type == kUlawType) return UlawSize(n);
    return 0;
}
