// QelUpdate [Version|Update] [Nonwait]: the writer firmware updater.
#include "platform/console_key.h"
#include "writer/updater/updater.h"

int main(int argc, char** argv) {
    qelo::updater::UpdaterHost host{qelo::writer::SystemHidBackend(),
                                    [] { return qelo::platform::ReadConsoleKey(false); }};
    return qelo::updater::UpdaterMain(argc, argv, host);
}
