#include "writer/tool/image_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/regular_file.h"
#include "writer/protocol/protocol.h"
#include "writer/tool/freq_record.h"

namespace qelo::writer {
ImageOpenResult ImageFile::Open(const char* path, bool readFreqOption, std::string& problem) {
    Close();
    if (!path) {
        problem = "no image file is named";
        return ImageOpenResult::CannotOpen;
    }
    // Only a regular file is an image: a FIFO opened for update never ends and a device reads
    // as anything.
    platform::RegularFile opened = platform::RegularFile::Open(path, O_RDWR);
    file_ = opened.ReleaseToStdio("r+b");
    if (!file_) {
        problem = std::string(path) + " " + opened.error();
        // Say why a file that only has to be read can still be refused.
        if (opened.error().rfind("cannot be opened", 0) == 0)
            problem += " (an image is opened for reading and writing)";
        return ImageOpenResult::CannotOpen;
    }
    const auto unreadable = [&] {
        problem = std::string(path) + ": cannot be read: " + std::strerror(errno ? errno : EIO);
        return ImageOpenResult::CannotOpen;
    };
    // A read that fails is no short or foreign file: it is told apart before the header is judged.
    errno = 0;
    const bool headerRead = ReadImageHeader(file_, header_);
    if (std::ferror(file_)) return unreadable();
    if (!headerRead) {
        problem = std::string(path) + ": not a ROM image (too short, or no \"Qelo\" header)";
        return ImageOpenResult::BadImage;
    }
    if (!EncRangeValid(header_)) {
        problem = std::string(path) + ": the enciphered range's length is not a multiple of 8";
        return ImageOpenResult::BadImage;
    }
    // ROM data that start inside the header, or an image without ROM data, would turn every
    // later read and the pass ratio into nonsense.
    std::fseek(file_, 0, SEEK_END);
    const long length = std::ftell(file_);
    if (header_.HeaderOffset < kImageHeaderSize) {
        problem = std::string(path) + ": the ROM data offset " +
                  std::to_string(header_.HeaderOffset) + " lies inside the 32-byte header";
        return ImageOpenResult::BadImage;
    }
    if (length <= header_.HeaderOffset) {
        problem = std::string(path) + ": the image holds no ROM data";
        return ImageOpenResult::BadImage;
    }
    // A file of gigabytes holds more than any chip; its last address only has to say so.
    lastAddress_ = static_cast<int32_t>(
        std::min<long>(length - header_.HeaderOffset - 1, std::numeric_limits<int32_t>::max()));

    uint8_t infoWord[2] = {};
    if (!ReadRaw(header_.HeaderOffset, infoWord, sizeof infoWord)) return unreadable();
    infoLength_ = InfoLengthOf(Le16(infoWord));

    freqOption_ = false;
    if (readFreqOption && infoLength_ > FreqRecordOnlyAbove) {
        uint8_t record[4] = {};
        if (!ReadRaw(header_.HeaderOffset + infoLength_ - FreqRecordFromEnd, record, sizeof record))
            return unreadable();
        freqOption_ = record[0] == FreqRecordMarker && record[3] == 0xFF &&
                      record[1] == static_cast<uint8_t>(~record[2]);
    }
    return ImageOpenResult::Opened;
}

bool ImageFile::ReadRaw(long offset, uint8_t* bytes, size_t count) {
    errno = 0;
    if (std::fseek(file_, offset, SEEK_SET) == 0) {
        const size_t got = std::fread(bytes, 1, count, file_);
        (void)got;
    }
    return !std::ferror(file_);
}

bool ImageFile::SeekRom(int32_t address) {
    return file_ && std::fseek(file_, header_.HeaderOffset + address, SEEK_SET) == 0;
}

void ImageFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace qelo::writer
