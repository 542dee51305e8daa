/*
 * Runs one link, with console keys answering its prompt.
 */
#include "imagetools/qelgen/linker.h"
#include "platform/console_key.h"

int main(int argc, char* argv[]) {
    qelo::Linker linker([] { return qelo::platform::ReadConsoleKey(true); });
    // A POSIX shell sees -1 as 255.
    return linker.Run(argc, argv);
}
