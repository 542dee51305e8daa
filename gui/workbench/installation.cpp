#include "gui/workbench/installation.h"

#include "gui/vcl/application.h"

std::string ProgramFolder() {
    return vcl::Application->ExeFolder();
}

std::unique_ptr<vcl::TIniFile> OpenSetupIni() {
    return std::make_unique<vcl::TIniFile>(ProgramFolder() + "setup.ini");
}

std::unique_ptr<vcl::TIniFile> OpenLangIni(const vcl::TIniFile& setupIni) {
    const std::string language = setupIni.ReadString("System", "Language", "");
    return std::make_unique<vcl::TIniFile>(ProgramFolder() + "Language/" + language);
}
