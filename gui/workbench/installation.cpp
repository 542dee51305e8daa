/*
 * Derives its paths from the executable's folder, so vcl::Application must exist before any of
 * these calls.
 */
#include "gui/workbench/installation.h"

#include <sys/stat.h>

#include "gui/vcl/application.h"

std::string ProgramFolder() {
    return vcl::Application->ExeFolder();
}

std::string TempFolder() {
    const std::string folder = ProgramFolder() + "temp/";
    // A failure shows as the first file that cannot be created there.
    mkdir(folder.c_str(), 0777);
    // Returned whether or not mkdir succeeded, since it also fails when the folder already exists.
    return folder;
}

std::unique_ptr<vcl::TIniFile> OpenSetupIni() {
    return std::make_unique<vcl::TIniFile>(ProgramFolder() + "setup.ini");
}

std::unique_ptr<vcl::TIniFile> OpenLangIni(const vcl::TIniFile& setupIni) {
    const std::string language = setupIni.ReadString("System", "Language", "");
    return std::make_unique<vcl::TIniFile>(ProgramFolder() + "Language/" + language);
}
