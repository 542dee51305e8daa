// The sound card library's own error printing.
#pragma once

namespace vcl {

// Drops the error texts that the sound card library prints on stderr, for the whole process: a
// machine without a sound card is handled (playback stays silent) and needs no console lines.
// Safe to call from any thread, any number of times.
void SilenceAlsaErrors();

}  // namespace vcl
