// The INI-file class of the forms: the platform's reader with the profile services' semantics.
#pragma once

#include "platform/ini_file.h"

namespace vcl {

using TIniFile = qelo::platform::IniFile;

}  // namespace vcl
