// Opening a file or link with the desktop's opener, as the original platform's shell opened it:
// the caller goes on at once, and a failure is known only when the opener ends, which may be long
// after (an opener may wait for the viewer it starts).
#pragma once

#include <functional>
#include <string>

namespace vcl {

// Starts "xdg-open", found on PATH, with target as its one argument (never through a shell) and
// returns at once. failed runs on the UI thread when the opener cannot be started, ends with a
// code other than 0 or is killed; nothing runs on success. The opener's own messages go to
// standard error, as does the reason why it could not be started. The opener gets no descriptor
// of the workbench but 0 to 2 and starts with default signals. Every opener is waited for once it
// ends, so none is left behind as a zombie.
void StartOpener(const std::string& target, std::function<void()> failed);

}  // namespace vcl
