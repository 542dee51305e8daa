// Lays a validated script and its encoded sounds out as ".pvx" bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "pakvox/script/voice_script.h"

namespace pakvox {

struct EncodedSound {
    Coding coding = Coding::Silence;
    std::vector<uint8_t> data;  // empty for a silence
    uint32_t sampleCount = 0;
};

// sounds[i] belongs to script.sounds[i]. Throws ScriptError when the data would reach beyond
// the ROM addresses that the item records can hold.
std::vector<uint8_t> BuildPvx(const VoiceScript& script, const std::vector<EncodedSound>& sounds);

}  // namespace pakvox
