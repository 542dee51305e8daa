/*
 * Installs an empty ALSA error handler once, through a static whose initialisation C++ makes
 * thread-safe.
 */
#include "gui/vcl/alsa_errors.h"

#include <alsa/asoundlib.h>

namespace vcl {
namespace {

void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SilenceAlsaErrors() {
    static const bool silenced = snd_lib_error_set_handler(DropAlsaError) == 0;
    (void)silenced;
}

}  // namespace vcl
