// The writer device's single-report commands: synchronization test, firmware version, boot
// mode, chip detection and selection, the address counter, frequency measurement, single-byte
// access and release, and the console progress line. Each step is one report and one reply
// with a fixed wait and pause.
#pragma once

#include <cstdint>
#include <cstdio>

#include "writer/protocol/protocol.h"
#include "writer/transport/hid_transport.h"

namespace qelo::writer {

enum ProgressState { ProgressRunning = 0, ProgressCompleteOk = 1, ProgressEndError = 2 };

// The oscillator frequency in Hz from the four counts of a measurement; 0 for a first count
// below 4, which the device gives when it could not measure, and for counts so small that the
// frequency is beyond an int.
int FrequencyFromCounts(uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3);

class WriterCommands {
  public:
    explicit WriterCommands(HidTransport& transport, std::FILE* out = stdout);

    bool SyncTest(bool stepKeys, bool verbose);
    int GetFirmwareVersion(int& major, int& minor);
    int LeaveBootMode();
    int EnterBootMode();
    bool DetectChip(uint8_t chipId, uint8_t result[2]);
    bool SelectChip(uint8_t chipId, int startAddress, bool forced);
    void ResetAddress();
    void SetAddress(int count);
    int MeasureFrequency(uint8_t code);
    uint8_t WriteByte(uint8_t value);
    uint8_t ReadByte();
    void EndOperation();
    bool SimulateChip(uint8_t chipId);
    void EndSimulate();
    void ShowProgress(int addressCounter, int lastAddress, int state);

  private:
    // One step: op into [0], send, read the reply with the wait, then pause. Returns what
    // ReadReport returned; the reply lands in reply_.
    int Step(Payload& payload, uint8_t op, int waitMs, int pauseMs);
    bool HasDetectTag() const;
    // Selects the chip id in payload [5], detects it and fetches the result into reply_; true
    // when the result carries the detection tag.
    bool Detect(Payload& payload);

    HidTransport& transport_;
    std::FILE* out_;
    Payload reply_{};
    int spinUp_ = 0;
    int spinDown_ = 4;
};

}  // namespace qelo::writer
