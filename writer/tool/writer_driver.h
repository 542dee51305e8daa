// The driver of the writer tools: one run reads the command line, opens and checks the ROM
// image, connects to the writer, checks its firmware, forces or detects the chip, runs one
// operation through the block streams, prints a summary and returns the exit code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "writer/commands/writer_commands.h"
#include "writer/device/hid_device.h"
#include "writer/streams/block_stream.h"
#include "writer/tool/chip_tables.h"
#include "writer/tool/image_file.h"
#include "writer/tool/oscillator_trim.h"
#include "writer/tool/tool_series.h"
#include "writer/transport/hid_transport.h"

namespace qelo::writer {

enum WriterExitCode {
    WriterSuccess = 0,
    WriterParamError = -1,
    WriterOutputFileError = -2,  // named in the usage box only
    WriterInputFileError = -3,
    WriterUsbConnectError = -4,
    WriterUsbOperationError = -5,
    WriterFunctionError = -6,
    WriterIcDetectError = -7,
};

enum WriterFunc {
    FuncNone = 0,
    FuncBlank = 1,
    FuncProgram = 2,
    FuncVerify = 8,
    FuncSlave = 0x20,
    FuncCheck = 0x40,
    FuncEmpty = 0x80,
    FuncTest = 0x100,
    FuncFreq = 0x200,
};

// The reconnect waits after leaving the boot loader.
inline constexpr int BootLeaveWaitMs = 1000;
inline constexpr int BootLeaveRetryWaitMs = 3000;

class WriterDriver {
  public:
    // out takes the run's messages; err the extra help that the fixed messages lack.
    WriterDriver(const WriterSeries& series, HidBackend& backend, std::FILE* out = stdout,
                 std::FILE* err = stderr);

    // argv[0] is the tool's name. Returns the exit code.
    int Run(int argc, const char* const* argv);

    // The results of the run, as its summary printed them.
    float PassRatio() const { return passRatio_; }
    int ErrorCount() const { return errorCount_; }
    int32_t RangeEnd() const { return rangeEnd_; }

  private:
    int RunSteps(int argc, const char* const* argv);
    int OpenImage(const char* path);
    int Connect();
    bool OpenWriter();
    int ChooseChip(const char* chipName, bool imageFunction);
    void RunOperation();
    int Summary();

    // The operations; each sets operationLabel_ first and passed_ at its end.
    void BlankCheck(const char* label, int flags);
    void ProgramChip(bool slave);
    void VerifyChip(bool verify);
    void TestWrite();
    void FrequencyList();
    // Judges a compare stream over the range.
    bool CompareVerdict(bool streamCompleted);
    bool Abort(const char* why);
    int CompareFlags(int flags) const;

    void PrintBanner();
    void PrintUsage();
    void CloseImageFile();
    void WriterExitHook() {}

    const WriterSeries& series_;
    std::FILE* out_;
    std::FILE* err_;
    HidTransport transport_;
    WriterCommands commands_;
    BlockStreams streams_;
    OscillatorTrim trim_;
    ImageFile image_;

    int64_t startMs_ = 0;
    int func_ = FuncNone;
    int32_t rangeStart_ = 0;
    int32_t rangeEnd_ = 0;
    ChipLookup chip_;
    uint8_t detectCode_ = DetectUnknown;
    bool forcedChip_ = false;
    bool syncMode_ = false;
    uint16_t infoLength_ = 0;  // 0 for a run without an image
    bool freqOption_ = false;
    int errorCount_ = 0;
    float passRatio_ = 0;
    bool passed_ = false;
    const char* operationLabel_ = "";
    const char* imagePath_ = "";
    bool exitHook_ = true;
};

// The two tools' main functions, on the system's writer (or the simulator QELO_HID_SIM names).
int Writer3kMain(int argc, char** argv);
int WriterMain(int argc, char** argv);

}  // namespace qelo::writer
