// Any bytes as a voice script: the reader and the cross-line checks either accept it or throw
// ScriptError; nothing else may happen. Wave files are not opened, so the run stays in memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pakvox/pvx/pvx_builder.h"
#include "pakvox/script/voice_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        pakvox::VoiceScript script =
            pakvox::ParseVoiceScript(std::string(reinterpret_cast<const char*>(data), size));
        pakvox::ValidateVoiceScript(script);
        // Lay out what does not need a wave file: silences only.
        std::vector<pakvox::EncodedSound> sounds(script.sounds.size());
        for (size_t i = 0; i < sounds.size(); ++i) {
            if (script.sounds[i].coding != pakvox::Coding::Silence) return 0;
            sounds[i].sampleCount =
                static_cast<uint32_t>(script.sounds[i].silenceSamples & 0xFFFFFF);
        }
        pakvox::BuildPvx(script, sounds);
    } catch (const pakvox::ScriptError&) {
    }
    return 0;
}
