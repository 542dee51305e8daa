/*
 * Holds the one set of seams that the whole process shares.
 */
#include "platform/file_seams.h"

namespace qelo::platform {

FileSeams& TestSeams() {
    static FileSeams seams;
    return seams;
}

}  // namespace qelo::platform
