// The pipelined block streams: a range of chip bytes moves between host and writer with
// PipeStages reports in flight, the device answering each report with the data of the report
// before it. Five operations sit on one engine: programming from the ROM image or from memory,
// reading into memory or a file, and reading with comparison against the image or the blank
// value 0xFF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "imagetools/format/image_format.h"
#include "writer/commands/writer_commands.h"
#include "writer/transport/hid_transport.h"

namespace qelo::writer {

enum CompareFlag {
    CmpSkipOptionBytes = 1,  // bytes L-10 and L-9 are not compared
    CmpAcceptMarker = 2,     // at L-8 the chip may hold the SlaveMarker or 0xFF
    CmpRequireMarker = 4,    // at L-8 the chip must hold the SlaveMarker
    CmpSkipResCode = 8,      // byte L-11 is not compared
};

inline constexpr uint8_t SlaveMarker = 0x5A;
inline constexpr int SlaveMarkerAddress = 8;

class BlockStreams {
  public:
    // commands gives the progress line; out receives the streams' own messages.
    BlockStreams(HidTransport& transport, WriterCommands& commands, std::FILE* out = stdout);

    // The header of the open image, as the driver read it: ReadImageChunk takes HeaderOffset
    // and the enciphered range from it.
    void SetImageHeader(const ImageHeader& header) { header_ = header; }
    // Where a Slave stream puts the SlaveMarker: SlaveMarkerAddress unless the driver names the
    // place its compare looks for it.
    void SetSlaveMarkerAddress(int address) { slaveMarkerAddress_ = address; }

    // first and last are inclusive ROM addresses; they are left unchanged.
    bool ProgramFromImage(std::FILE* image, std::FILE* copy, uint8_t op, int& first, int& last,
                          bool slaveMarker);
    bool ProgramFromMemory(const uint8_t* data, int& first, int& last);
    // buffer holds at least last - first + 1 bytes.
    bool ReadToMemory(uint8_t* buffer, int& first, int& last);
    bool ReadToFile(std::FILE* file, int& first, int& last);
    bool ReadAndCompare(std::FILE* image, int& first, int& last, float& passRatio, int& errorCount,
                        int flags, uint16_t infoLength);
    bool CompareChunk(const uint8_t* chip, size_t size, size_t count, std::FILE* image,
                      int& errorCount, int flags, uint16_t infoLength);
    // The bytes read, short of n at the image's end, or -1 when a read of the image fails.
    int ReadImageChunk(uint8_t* buffer, int n, std::FILE* image, int32_t& start);
    void StreamFileThroughDevice(std::FILE* input, std::FILE* output, uint8_t op);

    int ComparePosition() const { return comparePosition_; }
    // errno of the first read of an image that failed, 0 while none did.
    int ImageReadError() const { return imageReadError_; }
    // The ROM address at which the image's file first ended before a read of it did, -1 while
    // every read found all it asked for.
    int32_t ImageEndedAt() const { return imageEndedAt_; }

  private:
    // Fills a report's data for the next chunk of at most n bytes; returns the bytes it holds,
    // 0 to end the stream, -1 when its source failed.
    using BuildChunk = std::function<int(uint8_t* report, int n)>;
    // Takes one reply (the whole report, id included); false ends the stream.
    using UseReply = std::function<bool(const uint8_t* reply)>;

    // Takes the range's bytes of one read reply; false ends the stream.
    using TakeBytes = std::function<bool(const uint8_t* data, int count)>;

    bool RunStream(uint8_t op, int first, int last, const BuildChunk& build, const UseReply& use);
    // A read stream over the range; true only when every byte of it came and was taken.
    bool RunReadStream(int first, int last, const TakeBytes& take);
    bool Send(const uint8_t* report);
    bool ReadReply(uint8_t* reply);

    HidTransport& transport_;
    WriterCommands& commands_;
    std::FILE* out_;
    ImageHeader header_{};
    int comparePosition_ = 0;
    int imageReadError_ = 0;
    int32_t imageEndedAt_ = -1;
    int slaveMarkerAddress_ = SlaveMarkerAddress;
    Payload lastControlReply_{};  // the reply to a program stream's closing OpStreamEnd
};

}  // namespace qelo::writer
