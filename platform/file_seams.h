// Points inside the opening and replacing of files where a test steps in: to change the files at
// that very moment (another program's move between two system calls) or to fail a step that
// cannot be failed from outside. Every program leaves them empty.
#pragma once

#include <functional>

namespace qelo::platform {

struct FileSeams {
    // A name has been looked at and is about to be opened (or made).
    std::function<void()> afterLook;
    // A file to be replaced is open, before the name it has in its folder is looked for.
    std::function<void()> afterOpen;
    // The file to be replaced and its folder are found; nothing is written yet.
    std::function<void()> afterCheck;
    // Syncs a replaced file's folder in place of fsync(folder): 0, or -1 with errno.
    std::function<int(int folder)> syncFolder;
};

FileSeams& TestSeams();

// Steps in where a test set the seam.
inline void Step(const std::function<void()>& seam) {
    if (seam) seam();
}

}  // namespace qelo::platform
