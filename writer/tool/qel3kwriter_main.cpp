// qel3kwriter: the writer tool of the 3K series.
#include "writer/tool/writer_driver.h"

int main(int argc, char** argv) {
    return qelo::writer::Writer3kMain(argc, argv);
}
