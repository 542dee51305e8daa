// The wave files of the sound list: the acceptance test at the canonical header's fixed offsets,
// and the sample rate and data size that the list shows. Free of Qt, so that the compile road
// reads the files exactly as the sound list does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The number of failed byte tests of the 18 (RIFF, WAVE, "fmt ", format 1, one channel, 8 bits);
// 0 accepts the file. A file that cannot be opened or ends before byte 36 fails them all.
int CheckWavHeader(const std::string& path);
int CheckWavHeaderBytes(const std::uint8_t* bytes, std::size_t size);

// The 32-bit value at byte 24; 0 when the file cannot be read that far.
std::uint32_t ReadWavSampleRate(const std::string& path);

// The size of the file's "data" chunk, found by walking the chunks from byte 12 (for the
// canonical 44-byte header, the value at byte 40), held to the bytes the file really has.
// 0 when the file cannot be read or has no data chunk.
std::uint32_t ReadWavDataSize(const std::string& path);
