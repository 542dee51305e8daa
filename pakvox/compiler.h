// pakvox as a library: script file in, ".pvx" file out, with one message on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pakvox/pvx/pvx_builder.h"
#include "pakvox/script/voice_script.h"

namespace pakvox {

// Exit codes of the program; each kind of failure keeps its own.
enum CompileStatus : int {
    CompileOk = 0,
    CompileUsage = 1,
    CompileScriptUnreadable = 2,
    CompileScriptFault = 3,
    CompileWaveFault = 4,
    CompileOutputFault = 5,
};

// Far beyond any script the workbench writes (at most 10000 sounds and 9999 groups), and small
// enough that reading and parsing one stays within a modest amount of memory.
inline constexpr size_t kMaxScriptBytes = 64 * 1024 * 1024;

struct CompileResult {
    int status = CompileOk;
    // "Script.txt:14: sound I0007 is used but never defined"; on success, a warning or "".
    std::string message;
};

// Reads the wave files and encodes every sound of a validated script, in script order.
// Throws ScriptError at the line of the fault.
std::vector<EncodedSound> EncodeSounds(const VoiceScript& script);

// The whole run: the output is replaced whole (platform/replaced_file.h): renamed into place from
// a new file beside it where only its content changes, else written into it in place, its space
// taken first. A symbolic link as the output stays; what it leads to is replaced.
CompileResult CompileScriptFile(const std::string& scriptPath, const std::string& outputPath);

}  // namespace pakvox
