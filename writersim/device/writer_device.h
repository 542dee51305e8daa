// The USB writer device as the host sees it: a one-report-deep answer pipeline (each report is
// answered with the data of the report before it), the proof values, the address counter, chip
// detection, block streams over the chip memory, the oscillator and the boot loader with its
// firmware store. It is pure state: the links (in-process or socket) carry its reports and
// keep time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "writer/protocol/firmware_seal.h"
#include "writersim/device/chip_models.h"
#include "writersim/device/device_protocol.h"
#include "writersim/device/sim_options.h"

namespace qelo::writersim {

// How the simulated device names itself to a host.
inline constexpr char SimManufacturer[] = "Qelo";
inline constexpr char SimProduct[] = "Qelo USB Writer (simulated)";

// How long the device stays off the bus when it restarts into or out of its boot loader: a
// USB device's re-enumeration, well inside the 1000 ms after which the hosts look again.
inline constexpr int ReenumerateMs = 500;
// How long one frequency measurement keeps the device busy (the hosts wait up to 10 s for it).
inline constexpr int MeasureMs = 1200;
// An address jump of n bytes keeps the device busy n / AddressJumpBytesPerMs ms.
inline constexpr int AddressJumpBytesPerMs = 500;

struct DeviceAnswer {
    bool hasReply = true;
    Report reply{};
    int delayMs = 0;
    bool disconnect = false;   // unplugged: no reply, and gone for good
    bool reenumerate = false;  // restarts after this reply and comes back after absentMs
    int absentMs = ReenumerateMs;
};

// The built-in oscillator of a 3K chip: a higher code gives a lower frequency, the codes 37..127
// spanning about 15 MHz down to 4.9 MHz. Returns the period count the device measures.
double OscillatorCount(uint8_t code);
// The count at code on a curve of points sorted by code (see SimOptions::oscillator).
double OscillatorCount(const std::vector<OscillatorPoint>& curve, uint8_t code);

class WriterDevice {
  public:
    explicit WriterDevice(const SimOptions& options);

    // Loads the starting content; false with a message naming the file on a bad file.
    bool LoadChip(std::string& error);
    // Whether the content can be saved where --save asks, checked at start so that a run's work
    // is not lost at its end; false with a message naming the file and the reason.
    bool CanSaveChip(std::string& error) const;
    // Replaces the save file whole (platform/replaced_file.h): on failure the old content stays.
    // A save that holds but may not survive a crash sets warning, naming the file.
    bool SaveChip(std::string& error, std::string* warning = nullptr) const;
    // Where the save failed, the content goes to a new file in a folder of the user's own, so that
    // a run's work is not lost: true with the file's path in kept, else false with the reason.
    bool KeepChip(std::string& kept, std::string& error) const;

    // One output report (report id first), taken at nowMs on the link's clock.
    DeviceAnswer HandleReport(const uint8_t* report, size_t length, int64_t nowMs);

    // A host mistake or an injected fault, on standard error with --verbose.
    void Complain(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // A host looked for the device while it restarts, off the bus.
    void ComplainNotFound() const {
        Complain("a host looks for the device while it restarts: not found");
    }

    unsigned MaxInputBuffers() const;
    bool Unplugged() const { return unplugged_; }
    bool Paced() const { return options_.paced; }
    void AddFault(const Fault& fault) { options_.faults.push_back(fault); }

    // Inspection, for tests and the end-of-run save.
    std::vector<uint8_t>& Chip() { return chip_; }
    const ChipModel* InsertedChip() const { return inserted_; }
    bool InBootLoader() const { return inBoot_; }
    uint64_t ReportCount() const { return reportCount_; }
    int Restarts() const { return restarts_; }
    uint32_t AddressCounter() const { return counter_; }

  private:
    bool SaveOutcome(const std::string& problem, std::string& error) const;
    bool RespondCommon(const Payload& in, Payload& r) const;
    Payload Respond(const Payload& in, DeviceAnswer& answer);
    Payload RespondBoot(const Payload& in, DeviceAnswer& answer);
    Payload Detect(uint8_t chipId) const;
    Payload Measure(uint8_t code);
    Payload Version() const;
    Payload ReadBlock(const Payload& in);
    Payload WriteBlock(const Payload& in);
    bool ChipReachable() const;
    bool ReadProtected(uint32_t first, int count) const;
    uint8_t ReadChipByte(uint32_t address) const;
    uint8_t ProgrammedByte(uint32_t address, uint8_t value) const;
    void ProgramChipByte(uint32_t address, uint8_t value);
    void BootErase(const Payload& in);
    void BootWrite(const Payload& in);
    void LeaveBootLoader();
    const Fault* FindFault(FaultKind kind, int n) const;
    bool HasFault(FaultKind kind) const;
    bool Silent() const;
    void Restart(DeviceAnswer& answer);

    SimOptions options_;
    const ChipModel* inserted_ = nullptr;
    std::vector<uint8_t> chip_;
    Payload owed_{};  // the answer to the report before, sent with the next reply
    uint64_t reportCount_ = 0;
    int blockReports_ = 0;
    bool unplugged_ = false;
    int restarts_ = 0;
    int syncTests_ = 0;
    int64_t busyUntilMs_ = 0;  // a measurement or an address jump in progress
    int64_t doneMs_ = 0;       // when the reply to the report in hand leaves

    uint8_t selectedId_ = 0;
    uint8_t simulatedId_ = 0;
    uint32_t counter_ = 0;
    bool accessEnded_ = false;
    uint8_t lagByte_ = 0xFF;
    std::vector<std::pair<uint32_t, uint8_t>> pending_;  // programmed at OpWriteEnd
    Payload result_{};

    bool inBoot_ = false;
    writer::FirmwareVersion appVersion_{};
    std::vector<uint8_t> store_;       // the firmware window, 0x2000..0x7FFF
    std::vector<bool> recordWritten_;  // per 16-byte record of the sealed part
    int bootRecord_ = 0;               // records written since the last erase
};

}  // namespace qelo::writersim
