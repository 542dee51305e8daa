/*
 * Writes test files from bytes or text and turns a failed write into an exception, so that a test
 * stops there.
 */
#include "pakvox/testsupport/wave_fixture.h"

#include <stdexcept>

#include "imagetools/builder/image_builder.h"

namespace qelo::support {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!WriteFileBytes(path, bytes)) throw std::runtime_error("cannot write " + path);
}

void WriteBytes(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace qelo::support
