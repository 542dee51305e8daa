// The image checker: prints an image's header text and verifies its System Information check sum
// over a ROM size given on the command line.
#pragma once

#include <cstdio>
#include <string>

#include "imagetools/format/image_format.h"
#include "imagetools/log/tool_log.h"

namespace qelo {

enum CheckExit {
    CheckOk = 0,
    CheckUsageError = -1,
    CheckOpenError = -2,
    CheckBadImage = -4,
    CheckSumMismatch = -5,
};

int CheckerMain(int argc, const char* const argv[]);
// The check of an opened image, named path in messages; returns the exit code.
int CheckImage(std::FILE* image, const std::string& path, int32_t romSize, ToolLog& log);

// Prints the header text of an image whose header was read between its banners, 0xFF filler
// left out, up to 64 characters a line. False when a read of the image fails (errno says why).
bool DumpHeaderText(std::FILE* image, const ImageHeader& header, ToolLog& log);

}  // namespace qelo
