// The ROM image of one writer run: opened at the start of an image function, checked, and read
// for what the run needs before it touches the writer (the last ROM address it holds, the
// length of its System Information block and, for the 3K tool, its frequency option).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "imagetools/format/image_format.h"

namespace qelo::writer {

enum class ImageOpenResult { Opened, CannotOpen, BadImage };

class ImageFile {
  public:
    ImageFile() = default;
    ~ImageFile() { Close(); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Opens path for update (the image is never written, but a file that cannot be opened for
    // writing is refused) and reads what the run needs. On failure problem says why; a read that
    // fails makes the image one that cannot be opened.
    ImageOpenResult Open(const char* path, bool readFreqOption, std::string& problem);
    void Close();

    std::FILE* file() const { return file_; }
    const ImageHeader& header() const { return header_; }
    int32_t lastAddress() const { return lastAddress_; }
    uint16_t infoLength() const { return infoLength_; }
    bool freqOption() const { return freqOption_; }
    // Positions the file at ROM address.
    bool SeekRom(int32_t address);

  private:
    // Reads count raw bytes at file offset; the bytes past the file's end stay as they were.
    // False (errno) when a read fails.
    bool ReadRaw(long offset, uint8_t* bytes, size_t count);

    std::FILE* file_ = nullptr;
    ImageHeader header_{};
    int32_t lastAddress_ = 0;
    uint16_t infoLength_ = 0;
    bool freqOption_ = false;
};

}  // namespace qelo::writer
