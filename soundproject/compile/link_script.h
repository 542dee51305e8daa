// The link script of a compile: the image linker joins the mode's program template and the voice
// data into the chosen image, with the parameter bytes of the output stage below the voice data.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "soundproject/compile/compile_project.h"

enum LinkScriptResult : int {
    LnsOk = 0,
    LnsNoDevice = -1,
    LnsFormatError = -2,  // no compression digit
    LnsNoTriggerMode = -3,
    LnsOpenError = -5,
    LnsNoRomSize = -6,
    LnsNoOffset = -7,    // Offset missing, not hexadecimal, or too small for the parameter bytes
    LnsWriteError = -8,  // a line could not be written, flushed or closed
};

using SetParmTable = std::array<int, 32>;

// All 0xFF but bytes 0 and 1, which the device section and the output stage text choose.
SetParmTable FillSetParmTable(const std::string& section, const std::string& voutText);

// Writes the 38 lines of the link script to scriptPath (CR LF ends). programFolder ends in '/';
// imagePath is the chosen output image.
int WriteLinkScript(const CompileProject& project, const std::string& programFolder,
                    const std::string& imagePath, const std::string& scriptPath);
