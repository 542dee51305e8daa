// Any bytes as a voice script: the reader and the cross-line checks either accept it or throw
// ScriptError; nothing else may happen. Wave files are not opened, so the run stays in memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pakvox/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        pakvox::VoiceScript script =
            pakvox::ParseVoiceScript(std::string(reinterpret_cast<const char*>(data), size));
        pakvox::ValidateVoiceScript(script);
        // Lay out what does not need a wave file: silences only.
        for (const pakvox::SoundDef& sound : script.sounds)
            if (sound.coding != pakvox::Coding::Silence) return 0;
        pakvox::BuildPvx(script, pakvox::EncodeSounds(script));
    } catch (const pakvox::ScriptError&) {
    }
    return 0;
}
