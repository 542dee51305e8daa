// Two routines of the driver module that no operation of the tools runs: a compare of two
// files (or of one file with blank bytes) and a write test on two blank bytes of the chip.
#pragma once

#include <cstdint>
#include <cstdio>

#include "writer/commands/writer_commands.h"

namespace qelo::writer {

inline constexpr int CompareLogLimit = 24;  // differences logged before the log stops

// Compares the bytes first..last (inclusive, file offsets) of the file expected, or the blank
// value 0xFF when expected is nullptr, with those of actual, logging the differences to log.
// False when a file cannot be opened; a short read ends the compare.
bool CompareFiles(const char* expected, const char* actual, int32_t first, int32_t last,
                  std::FILE* log, float& passRatio, int& errorCount);

// Programs 0x55 at the first and 0xAA at the last byte 0xFF of file offsets first..last of
// file (a copy of the chip), and reads both back; true when both read back right.
bool BlankWriteTest(WriterCommands& commands, std::FILE* file, int32_t first, int32_t last,
                    std::FILE* out);

}  // namespace qelo::writer
