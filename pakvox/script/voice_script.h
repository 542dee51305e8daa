// The voice script that the workbench writes ("temp/Script.txt"), as pakvox understands it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pakvox {

// How a sound's samples are stored; the values are those of the item records.
enum class Coding : uint8_t { Silence = 0, Pcm = 1, Adpcm = 2, Ulaw = 3 };

// A fault in the script, at a line (0 when it concerns the script as a whole).
struct ScriptError : std::runtime_error {
    ScriptError(int lineNumber, const std::string& what)
        : std::runtime_error(what), line(lineNumber) {}
    int line;
};

struct SoundDef {
    std::string name;  // "I0001", "DefSil"
    Coding coding = Coding::Silence;
    std::string path;            // wave file, for every coding but Silence
    int64_t silenceSamples = 0;  // Silence only, in samples at FS
    int line = 0;
};

struct GroupItemRef {
    std::string name;
    int64_t rate = 0;  // Hz, as written in parentheses
    bool busy = false;
    int line = 0;
    size_t sound = 0;  // index in VoiceScript::sounds, set by ValidateVoiceScript
};

struct GroupDef {
    int number = 0;
    int line = 0;  // first line that names the group
    bool edge = false;
    bool hold = false;
    bool retrigger = false;
    std::vector<GroupItemRef> items;
};

// `$Encoder = 5 "EQ01" 26`: code width and code name are checked, the companding parameter of
// ".EQ01" sounds is kept.
struct EncoderSetting {
    int mu = 26;
};

struct VoiceScript {
    std::map<std::string, int64_t> constants;  // .Define
    std::vector<SoundDef> sounds;              // .Silence, .PCM, .ADPCM, .EQ01 in script order
    std::map<std::string, size_t> soundIndex;  // name -> index in sounds
    std::optional<uint32_t> offset;            // $Offset, the ROM address of the voice data
    uint32_t rck = 0;                          // $Rck, the chip clock in Hz (0: not given)
    bool rampEn = true;                        // $RampEn
    std::optional<int> sbtMax;                 // $SbtMax
    int sbtMaxLine = 0;
    EncoderSetting encoder;
    std::vector<GroupDef> groups;  // ordered by number, 1..N without gaps once validated
};

// Silences and sample counts live in 24-bit fields of the item records.
inline constexpr int64_t kMaxSamples = 0xFFFFFF;

// Highest group number a script may use; the workbench numbers groups from 1 up to its MaxSec.
inline constexpr int kMaxGroupNumber = 9999;

// Parses the whole script text (LF or CR LF line ends). Throws ScriptError at the first fault.
VoiceScript ParseVoiceScript(const std::string& text);

// The cross-line checks: every item names a defined sound (its index is stored in the item), groups
// run 1..N without gaps, $Offset is given and $SbtMax names an existing group. Throws ScriptError.
void ValidateVoiceScript(VoiceScript& script);

}  // namespace pakvox
