// The first compile step: the voice script that pakvox compiles and the readable table that the
// compile report copies, both made from the project in one pass.
#pragma once

#include <string>

#include "soundproject/compile/compile_project.h"

enum ScriptResult : int {
    ScriptOk = 0,
    ScriptOpenError = -1,            // the script cannot be created; nothing written
    TableOpenError = -2,             // the table cannot be created; the script left empty
    ScriptSoundFormatError = -3,     // a compressed sound with no compression chosen
    ScriptNoDevice = -4,             // the device has no catalogue section
    ScriptNoTriggerMode = -5,        // no trigger mode code
    ScriptNoOffset = -6,             // the mode's Offset is missing or empty
    ScriptNoGroupItems = -7,         // every group is empty
    ScriptTemplateFormatError = -8,  // no compression chosen for the mode line
    ScriptUnknownSound = -9,         // a group item names no sound of the list
    ScriptWriteError = -10,          // a line could not be written, flushed or closed
};

// Writes the script and the table anew, CR LF line ends; a failure returns its code with both
// files closed and holding the lines written before it.
int WriteScriptAndTable(const CompileProject& project, const std::string& scriptPath,
                        const std::string& tablePath);
