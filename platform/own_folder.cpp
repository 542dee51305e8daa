#include "platform/own_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qelo::platform {
namespace {

// The value of an environment variable that names a folder; empty unless it is an absolute path.
std::string FolderVariable(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? value : "";
}

// The user's state folder: $XDG_STATE_HOME, else .local/state in the user's home.
std::string StateFolder() {
    std::string state = FolderVariable("XDG_STATE_HOME");
    if (!state.empty()) return state;
    std::string home = FolderVariable("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            home = pw->pw_dir;
    }
    return home.empty() ? "" : home + "/.local/state";
}

// Makes the missing folders of path, each new one for this user alone; what fails shows when the
// folder is opened.
void MakeParents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

// The folder name in base, made where missing; invalid, with why, when it is none of the user's
// own.
UniqueFd OpenIn(const std::string& base, const std::string& name, std::string& why) {
    const std::string path = base + "/" + name;
    UniqueFd parent(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
        why = base + ": " + std::strerror(errno);
        return {};
    }
    if (::mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        why = path + ": " + std::strerror(errno);
        return {};
    }
    UniqueFd folder(
        ::openat(parent.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        why = path + " belongs to another user";
        return {};
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = path + " may be written by others";
        return {};
    }
    return folder;
}

}  // namespace

OwnFolder OpenOwnFolder(const std::string& name, FolderLife life) {
    struct Candidate {
        std::string base;
        bool makeBase;        // the state folder is made where missing; the runtime folder is given
        const char* missing;  // why there is no such folder, when base is empty
    };
    const Candidate runtime{FolderVariable("XDG_RUNTIME_DIR"), false,
                            "no runtime folder ($XDG_RUNTIME_DIR)"};
    const Candidate state{StateFolder(), true, "no state folder ($XDG_STATE_HOME, or a home)"};
    const Candidate order[] = {life == FolderLife::Session ? runtime : state,
                               life == FolderLife::Session ? state : runtime};
    OwnFolder result;
    for (const Candidate& c : order) {
        std::string why = c.missing;
        if (!c.base.empty()) {
            if (c.makeBase) MakeParents(c.base);
            result.fd = OpenIn(c.base, name, why);
            if (result.fd) {
                result.path = c.base + "/" + name;
                result.error.clear();
                return result;
            }
        }
        result.error += (result.error.empty() ? "" : "; ") + why;
    }
    return result;
}

}  // namespace qelo::platform
