// The installation's folder and the settings and language files that each window opens.
#pragma once

#include <memory>
#include <string>

#include "gui/vcl/ini_files.h"

// The program's folder, with its trailing '/'.
std::string ProgramFolder();
// "temp/" in the program's folder, where a compile and a check-sum query write their files; made
// again when it is missing.
std::string TempFolder();
// "setup.ini" in the program's folder.
std::unique_ptr<vcl::TIniFile> OpenSetupIni();
// The language file that the setting "System"/Language names, in the folder "Language".
std::unique_ptr<vcl::TIniFile> OpenLangIni(const vcl::TIniFile& setupIni);
