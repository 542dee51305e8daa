// The encodings of the sound list's rows and the encoded size of each.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kPcmType = "8-bit PCM";
inline constexpr const char* kAdpcmType = "4-bit ADPCM";
inline constexpr const char* kUlawType = "5-bit u-Law";
inline constexpr const char* kMuteType = "Mute";

// With d = n / 8: d * 4 + 4.
std::uint32_t AdpcmSize(std::uint32_t n);
// c = d * 5 + 5, and 9 more unless c is a multiple of 9.
std::uint32_t UlawSize(std::uint32_t n);
// The Size of a row of the given Type for a wave data size n: n for raw PCM, the formulas above
// for the two compressed types, 0 for a mute or any other text.
std::uint32_t EncodedSize(const std::string& type, std::uint32_t n);
