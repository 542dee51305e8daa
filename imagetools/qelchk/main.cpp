/*
 * Runs the checker and returns its result as exit status.
 */
#include "imagetools/qelchk/checker.h"

int main(int argc, char* argv[]) {
    return qelo::CheckerMain(argc, argv);
}
