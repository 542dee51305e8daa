// The oscillator trim of the 3K series: after a passed Program or Slave, the chip's frequency
// record is read back, the oscillator is measured at chosen codes, and the code closest to the
// record's target is programmed into the chip's ResCode byte. Also the listing of every code's
// frequency (the operation Freq).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>

#include "writer/commands/writer_commands.h"
#include "writer/streams/block_stream.h"
#include "writer/tool/freq_record.h"

namespace qelo::writer {

inline constexpr int FreqMinTenthsMHz = 50;
inline constexpr int FreqMaxTenthsMHz = 140;
inline constexpr uint8_t NoResCode = 0xFF;  // SearchResCode's "no code"; an untrimmed chip's byte

class OscillatorTrim {
  public:
    OscillatorTrim(WriterCommands& commands, BlockStreams& streams, std::FILE* out = stdout);

    // Trims the selected chip to the target of its frequency record. False when the trim
    // failed; then passRatio is 0.
    bool FrequencyAdjust(uint16_t infoLength, float& passRatio);
    // The code whose frequency comes closest to f (tenths of a MHz), or NoResCode.
    uint8_t SearchResCode(uint8_t f);
    // Measures and prints every code of 0x30..0x7F; passRatio 100, or 0 when a measurement
    // failed.
    bool FrequencyListing(float& passRatio);

    // Where the frequencies come from: the writer's measurement, unless a test scripts them.
    using Measure = std::function<int(uint8_t code)>;
    void SetMeasure(Measure measure) { measure_ = std::move(measure); }

  private:
    bool Fail(int error, float& passRatio);

    WriterCommands& commands_;
    BlockStreams& streams_;
    std::FILE* out_;
    Measure measure_;
};

}  // namespace qelo::writer
