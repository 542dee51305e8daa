/*
 * Runs one command of a writer tool from its arguments to its exit code. RunSteps checks the
 * arguments and the image before any USB traffic. Connect, ChooseChip, the operation and Summary
 * then follow in that order, because each relies on state that an earlier one left in the members:
 * the open transport, the chip, the address range and the verdict. A failed step before the
 * operation returns its negative code at once, while a failed operation still reaches Summary,
 * which turns the verdict into the exit code.
 */
#include "writer/tool/writer_driver.h"

#include <strings.h>

#include <cstring>
#include <ctime>

namespace qelo::writer {
namespace {

// A starting request, not a demand: the transport halves it (64, 32, 16 and so on) until the port
// accepts a count, and the open fails if not even 2 is accepted.
constexpr int InputBuffersAsked = 64;
constexpr int32_t FirstRangeEnd = 0xFFFFF;
constexpr int SupportedFirmwareMajor = 1;

// needsImage also decides how the second argument is read: as the image path when true, as a chip
// name when false.
struct FunctionWord {
    const char* word;
    int func;
    bool needsImage;
    bool series3kOnly;
};

// In the order the words are tried.
constexpr FunctionWord FunctionWords[] = {
    {"Blank", FuncBlank, false, false},  {"Program", FuncProgram, true, false},
    {"Verify", FuncVerify, true, false}, {"Slave", FuncSlave, true, false},
    {"Check", FuncCheck, true, false},   {"Empty", FuncEmpty, false, false},
    {"Test", FuncTest, false, false},    {"Freq", FuncFreq, false, true},
};

const char* const StarLine =
    "***********************************************************************";
const char* const UsageStarLine =
    "  *******************************************************************";
const char* const UsageReturnLines[] = {
    "  *         return: (ERRORLEVEL)                                    *",
    "  *                  0 = success                                    *",
    "  *                 -1 = parameter error                            *",
    "  *                 -2 = output file open error.                    *",
    "  *                 -3 = input file open error.                     *",
    "  *                 -4 = USB Connection error.                      *",
    "  *                 -5 = USB Operatin error.                        *",
    "  *                 -6 = function error.                            *",
    "  *                 -7 = IC Detector Error                          *",
};

const char* const ConnectFail = "[01] QeloWriter   connect Fail.\n";
const char* const OperationFail = "[02] QeloWriter operation Fail.\n";

}  // namespace

// The initializers follow the declaration order in the class, which must stay as it is: commands_
// takes transport_, streams_ takes both, and trim_ takes commands_ and streams_.
WriterDriver::WriterDriver(const WriterSeries& series, HidBackend& backend, std::FILE* out,
                           std::FILE* err)
    : series_(series),
      out_(out),
      err_(err),
      transport_(backend),
      commands_(transport_, out),
      streams_(transport_, commands_, out),
      trim_(commands_, streams_, out) {}

// The disconnect message may use argv[1], because a device can only vanish after an open, and
// RunSteps opens the writer only once it has matched that argument to a function word.
int WriterDriver::Run(int argc, const char* const* argv) {
    const int code = RunSteps(argc, argv);
    // The fixed messages blame a writer that went away mid-run on the chip or the connection.
    if (transport_.DeviceVanished()) std::fprintf(err_, "writer disconnected during %s\n", argv[1]);
    if (exitHook_) WriterExitHook();
    std::fflush(out_);
    return code;
}

void WriterDriver::PrintBanner() {
    std::fprintf(out_, "%s\n%s\n%s\n", StarLine, series_.bannerLine, StarLine);
}

void WriterDriver::PrintUsage() {
    std::fprintf(out_, "%s\n%s\n%s\n", UsageStarLine, series_.usageName, series_.usageFuncs);
    for (const char* line : UsageReturnLines) std::fprintf(out_, "%s\n", line);
    std::fprintf(out_, "%s\n", UsageStarLine);
}

// Also called when no image was opened, for instance when a Blank run cannot connect, so closing
// must stay harmless in that state. The line feed ends the output on those paths too.
void WriterDriver::CloseImageFile() {
    image_.Close();
    std::fprintf(out_, "\n");
}

int WriterDriver::RunSteps(int argc, const char* const* argv) {
    startMs_ = transport_.NowMs();
    // The tool's name is not counted: a call with a function, a file and a chip name has argc 4
    // and args 3, the most that is accepted.
    const int args = argc - 1;
    std::fprintf(out_, "\n");
    PrintBanner();
    if (args < 1) {
        PrintUsage();
        return WriterParamError;
    }
    if (args > 3) {
        std::fprintf(out_, "Argument number error\n\n");
        return WriterParamError;
    }
    rangeStart_ = 0;
    rangeEnd_ = FirstRangeEnd;
    // Loads the default part first, because ChooseChip needs a chipId to send with the detection
    // command before the real chip is known. The lookup there replaces this entry.
    if (!FindChip(series_.tables, chip_, series_.tables.defaultPartCode, rangeStart_, rangeEnd_)) {
        std::fprintf(out_, "\n");
        return WriterParamError;
    }
    const FunctionWord* word = nullptr;
    for (const FunctionWord& w : FunctionWords) {
        // Skipping the entry, rather than refusing it after a match, gives the classic tool the
        // same message for Freq as for a misspelt word.
        if (w.series3kOnly && !series_.series3k) continue;
        if (strcasecmp(argv[1], w.word) == 0) {
            word = &w;
            break;
        }
    }
    if (!word) {
        std::fprintf(out_, "Unknow function\n\n");
        return WriterParamError;
    }
    func_ = word->func;
    // Without an image the only further argument is a chip name, so three arguments are too many
    // here although the general limit above lets them through.
    if (!word->needsImage && args > 2) {
        std::fprintf(out_, "Argument number error\n\n");
        return WriterParamError;
    }
    const char* chipName = nullptr;
    if (word->needsImage) {
        const int code = OpenImage(args >= 2 ? argv[2] : nullptr);
        if (code != WriterSuccess) return code;
        if (args == 3) chipName = argv[3];
    } else if (args == 2) {
        chipName = argv[2];
    }

    if (const int code = Connect(); code != WriterSuccess) return code;
    if (const int code = ChooseChip(chipName, word->needsImage); code != WriterSuccess) return code;
    RunOperation();
    // The exit code is settled here; the image read errors below only add a line on standard error
    // and do not change it.
    const int code = Summary();
    // The operation aborted and did not pass, as for any stream that fails; only standard error
    // tells that the file, not the chip, was at fault.
    if (const int error = streams_.ImageReadError())
        std::fprintf(err_, "%s: %s: cannot be read: %s\n", series_.toolName, imagePath_,
                     std::strerror(error));
    // The range ends where the image ended when it was opened: a read that finds its end
    // earlier found a file that another process cut short meanwhile.
    else if (const int32_t end = streams_.ImageEndedAt(); end >= 0)
        std::fprintf(err_,
                     "%s: %s: became shorter during the run: no ROM data from address %06X on\n",
                     series_.toolName, imagePath_, static_cast<unsigned>(end));
    return code;
}

// Both kinds of failure return WriterInputFileError, but only a bad image also prints the fixed
// message on out_. The image's values are taken over after a successful open, so a failed one
// leaves the members at their defaults.
int WriterDriver::OpenImage(const char* path) {
    imagePath_ = path;
    std::string problem;
    switch (image_.Open(path, series_.series3k, problem)) {
        case ImageOpenResult::Opened:
            break;
        case ImageOpenResult::CannotOpen:
            std::fprintf(err_, "%s: %s\n", series_.toolName, problem.c_str());
            CloseImageFile();
            return WriterInputFileError;
        case ImageOpenResult::BadImage:
            std::fprintf(out_, "Error QEL file !!\n\n");
            std::fprintf(err_, "%s: %s\n", series_.toolName, problem.c_str());
            CloseImageFile();
            return WriterInputFileError;
    }
    infoLength_ = image_.infoLength();
    freqOption_ = series_.series3k && image_.freqOption();
    streams_.SetImageHeader(image_.header());
    return WriterSuccess;
}

// Asking for 0 stages lets the transport start its probing at the accepted buffer count and halve
// from there. HidOpen closes a port that is still open, so callers may reopen without closing
// first.
bool WriterDriver::OpenWriter() {
    return transport_.HidOpen(WriterVendorId, WriterProductId, InputBuffersAsked, 0, syncMode_);
}

// Tries overlapped operation first and falls back to SyncMode twice: once if the open fails, once
// if the writer opens but does not answer the sync test. In SyncMode the transport uses one pipe
// stage and sends no probes.
int WriterDriver::Connect() {
    syncMode_ = HidTransport::GetPlatformId() == 1;
    if (!OpenWriter()) {
        syncMode_ = true;
        if (!OpenWriter()) {
            std::fprintf(out_, "%s", ConnectFail);
            if (!transport_.PermissionHint().empty())
                std::fprintf(err_, "%s\n", transport_.PermissionHint().c_str());
            CloseImageFile();
            return WriterUsbConnectError;
        }
    }
    // Replies left over from the pipe probes or an earlier run would otherwise be taken for the
    // answer to the sync test. In SyncMode this returns without reading.
    transport_.FlushInput();
    bool answered = commands_.SyncTest(false, false);
    if (!answered && !syncMode_) {
        // One more try in SyncMode before the writer is given up.
        syncMode_ = true;
        if (!OpenWriter()) {
            std::fprintf(out_, "%s", ConnectFail);
            CloseImageFile();
            return WriterUsbConnectError;
        }
        transport_.FlushInput();
        answered = commands_.SyncTest(false, false);
    }
    if (!answered) {
        std::fprintf(out_, "%s", OperationFail);
        transport_.HidClose();
        CloseImageFile();
        return WriterUsbOperationError;
    }

    transport_.FlushInput();
    int major = 0, minor = 0;
    if (commands_.GetFirmwareVersion(major, minor) & BootModeFlag) {
        // The boot loader answered (or nothing valid did): back to the application firmware,
        // which comes up as a new device.
        transport_.FlushInput();
        commands_.LeaveBootMode();
        // The old port belongs to the device that is restarting, so it is dropped before the wait
        // and a new open looks for the writer again.
        transport_.HidClose();
        transport_.Sleep(BootLeaveWaitMs);
        if (!OpenWriter()) {
            // The second wait adds to the first, so a slow restart gets 1000 + 3000 = 4000 ms
            // before the last attempt.
            transport_.Sleep(BootLeaveRetryWaitMs);
            if (!OpenWriter()) {
                std::fprintf(out_, "%s", ConnectFail);
                CloseImageFile();
                return WriterUsbConnectError;
            }
        }
        transport_.FlushInput();
    }
    // Asked again because after a restart the first answer did not come from the application
    // firmware. Only the major number is checked; the minor one is just printed.
    commands_.GetFirmwareVersion(major, minor);
    if (major != SupportedFirmwareMajor) {
        std::fprintf(out_, "[01] QeloWriter connect   Fail.\n");
        std::fprintf(out_, "     cannot get correct firmware version!\n");
        CloseImageFile();
        return WriterUsbConnectError;
    }
    std::fprintf(out_, "[01] QeloWriter connect   Succ.\n");
    std::fprintf(out_, "[02] QeloWriter operation Succ.\n");
    std::fprintf(out_, "     Operatin with %04d input buffer & %04d pipe stage!!!\n",
                 static_cast<int>(transport_.GetInputBuffers()), transport_.GetPipeStages());
    std::fprintf(out_, "     Fimware version is [%02d.%02d].\n", major, minor);
    transport_.FlushInput();
    return WriterSuccess;
}

// Settles the chip and the final address range, then selects the chip on the writer. The range
// must be final before the operation, which works on rangeStart_ to rangeEnd_, both inclusive.
int WriterDriver::ChooseChip(const char* chipName, bool imageFunction) {
    if (chipName) {
        detectCode_ = ForceLookup(series_.tables, chipName, forcedChip_);
    } else {
        uint8_t result[2] = {};
        // chip_ still holds the default part at this point. A failed detection becomes
        // DetectUnknown, so it takes the same route through the part code lookup as a code that
        // was read.
        detectCode_ = commands_.DetectChip(static_cast<uint8_t>(chip_.chipId), result)
                          ? result[0]
                          : DetectUnknown;
    }
    const char* partCode = PartCodeOfDetectCode(series_.tables, detectCode_);
    if (!partCode) {
        std::fprintf(out_, "[??] QEL series auto detect error.\n");
        commands_.EndOperation();
        transport_.HidClose();
        CloseImageFile();
        return WriterIcDetectError;
    }
    if (!FindChip(series_.tables, chip_, partCode, rangeStart_, rangeEnd_)) {
        std::fprintf(out_, "\n");
        // Makes Run skip its exit hook on this path alone.
        exitHook_ = false;
        return WriterParamError;
    }
    // lastAddress counts from zero, so it must stay below chipSize: for a chip of 0x10000 bytes, a
    // last address of 0xFFFF fits and 0x10000 is refused as one byte too many.
    if (imageFunction) {
        // An image that holds more than the chip cannot be programmed or verified as a whole.
        if (image_.lastAddress() >= chip_.chipSize) {
            std::fprintf(out_, "[??] Input file greater then chip Size.\n");
            std::fprintf(err_, "%s: the image holds %ld bytes of ROM data, the chip %d\n",
                         series_.toolName, static_cast<long>(image_.lastAddress()) + 1,
                         chip_.chipSize);
            transport_.HidClose();
            CloseImageFile();
            return WriterIcDetectError;
        }
        // The range only ever shrinks to the image: with an end of 0xFFFF and an image ending at
        // 0x7FFF, the operation stops at 0x7FFF.
        if (image_.lastAddress() < rangeEnd_) rangeEnd_ = image_.lastAddress();
    }
    if (!commands_.SelectChip(static_cast<uint8_t>(chip_.chipId), rangeStart_, forcedChip_)) {
        commands_.EndOperation();
        std::fprintf(out_, "[03] IC Detector [%s] Fail.\n", chip_.selectedChipName.c_str());
        transport_.HidClose();
        CloseImageFile();
        return WriterIcDetectError;
    }
    if (forcedChip_)
        std::fprintf(out_, "[03] Force with  [%s]     .\n", chipName);
    else
        std::fprintf(out_, "[03] IC Detector [%s] Succ.\n", chip_.selectedChipName.c_str());
    return WriterSuccess;
}

// Runs after failed operations too. EndOperation needs the open port, so it comes before HidClose.
int WriterDriver::Summary() {
    commands_.ShowProgress(rangeEnd_, rangeEnd_, passed_ ? ProgressCompleteOk : ProgressEndError);
    std::fprintf(out_, "\n");
    commands_.EndOperation();
    // The time counts from the start of RunSteps, so it includes connecting and any boot loader
    // waits; 2500 ms prints as 2.500000.
    std::fprintf(out_, "[  ] It takes about %f seconds for %s operation.\n",
                 static_cast<double>(transport_.NowMs() - startMs_) / 1000.0, operationLabel_);
    char date[64] = "";
    const std::time_t now = std::time(nullptr);
    // ctime_r needs room for at least 26 characters and ends its text with a line feed, so the
    // spaces after the date in the format land on the next output line.
    ctime_r(&now, date);
    std::fprintf(out_, "     End of operation [%06X:%06X] at %s     \n",
                 static_cast<unsigned>(rangeStart_), static_cast<unsigned>(rangeEnd_), date);
    std::fprintf(out_, "     Pass Ratio = %f. (%d Errors) \n", static_cast<double>(passRatio_),
                 errorCount_);
    transport_.HidClose();
    CloseImageFile();
    return passed_ ? WriterSuccess : WriterFunctionError;
}

int Writer3kMain(int argc, char** argv) {
    WriterDriver driver(Writer3kSeries, SystemHidBackend());
    return driver.Run(argc, argv);
}

// The driver is a local object, so leaving this function destroys its transport, which closes a
// port that an early return left open.
int WriterMain(int argc, char** argv) {
    WriterDriver driver(WriterClassicSeries, SystemHidBackend());
    return driver.Run(argc, argv);
}

}  // namespace qelo::writer
