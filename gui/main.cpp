// Qelo_Sound: the sound compiler workbench.
#include <QApplication>

#include "gui/workbench/program_entry.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return WinMain();
}
