// One key from the controlling terminal, as the console tools' key prompts read it.
#pragma once

#include <optional>

namespace qelo::platform {

// Reads one key in raw mode, echoing it when echo is set. An escape sequence (function and arrow
// keys) comes back as 0, the code such keys start with. With no terminal (standard input not a
// tty, or at its end) there is no key: the result is empty at once instead of a wait forever.
std::optional<int> ReadConsoleKey(bool echo);

}  // namespace qelo::platform
