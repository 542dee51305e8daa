// qelwriter: the writer tool of the other series.
#include "writer/tool/writer_driver.h"

int main(int argc, char** argv) {
    return qelo::writer::WriterMain(argc, argv);
}
