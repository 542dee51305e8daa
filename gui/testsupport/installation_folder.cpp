#include "gui/testsupport/installation_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace qelo::support {

namespace fs = std::filesystem;

void LinkInstallation(const std::string& dist, const std::string& folder) {
    // The start-up checks have their own tests; here the main window opens at once.
    std::ifstream in(fs::path(dist) / "setup.ini", std::ios::binary);
    std::string setup((std::istreambuf_iterator<char>(in)), {});
    const auto at = setup.find("SysChk=1");
    if (at != std::string::npos) setup.replace(at, 8, "SysChk=0");
    std::ofstream(folder + "setup.ini", std::ios::binary) << setup;
    fs::create_directory_symlink(fs::path(dist) / "Language", folder + "Language");
    fs::create_directories(folder + "bin");
    for (const auto& entry : fs::directory_iterator(fs::path(dist) / "bin")) {
        const std::string to = folder + "bin/" + entry.path().filename().string();
        // The linker opens the program templates for writing too, and the build's installation
        // may be another user's: the mode folders are copies of the test's own.
        if (entry.is_directory())
            fs::copy(entry.path(), to, fs::copy_options::recursive);
        else
            fs::create_symlink(entry.path(), to);
    }
}

}  // namespace qelo::support
