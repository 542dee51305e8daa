/*
 * Runs one session with the USB writer: reads the command words, connects, checks the firmware
 * version and, when asked to, replaces the firmware. Control passes from Run through Connect to
 * VersionCheck, which ends the run itself or hands over to Update. The steps share one transport
 * and a few mode flags, and they reach the boot loader and return from it through Restart, which
 * reopens the device. Paths that finish the run pass through End, so the closing key wait and the
 * exit code are handled in one place.
 */
#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "imagetools/format/block_cipher.h"
#include "writer/commands/writer_commands.h"
#include "writer/updater/boot_loader.h"
#include "writer/updater/updater.h"

namespace qelo::updater {
namespace {

using namespace qelo::writer;

constexpr int InputBufferCount = 64;
constexpr int RestartSleepMs = 1500;  // before and after closing the restarting device

constexpr char Stars[] = "***************************************************************\n";
// The 2 counts the line feed and the string's terminating zero: 63 + 2 = 65 bytes.
static_assert(sizeof Stars == 63 + 2, "63 asterisks and a line feed");
constexpr char Title[] = "* Update program for KOVRA's USB Writer V1.08      2009.10.14 *\n";
static_assert(sizeof Title == sizeof Stars, "the title fills the banner's width");

enum class Word { Version, Nonwait, Update, Unknown };

// The first three characters decide, in any letter case.
Word ClassifyWord(const char* word) {
    if (std::strlen(word) < 3) return Word::Unknown;
    if (strncasecmp(word, "Ver", 3) == 0) return Word::Version;
    if (strncasecmp(word, "Non", 3) == 0) return Word::Nonwait;
    if (strncasecmp(word, "Upd", 3) == 0) return Word::Update;
    return Word::Unknown;
}

// State of a single run. Members are built in declaration order, so transport_ must stay ahead of
// commands_ and boot_, which are constructed from it.
class UpdaterRun {
  public:
    explicit UpdaterRun(const UpdaterHost& host)
        : host_(host),
          out_(host.out),
          transport_(host.backend, UpdaterProbeTimeoutMs),
          commands_(transport_, host.out),
          boot_(transport_, host.out),
          image_(EmbeddedFirmwareImage()) {}

    int Run(int argc, const char* const* argv);

  private:
    void Say(const char* text) {
        std::fputs(text, out_);
        std::fflush(out_);
    }
    int End(int code);
    int UsageError(const char* program, const char* why);
    bool Open();
    // Command, sleep, close, sleep, open: the device restarts in between.
    bool Restart(bool enter);
    int Connect();
    int ConnectFail();
    int VersionCheck();
    bool AskToUpdate();
    int Update();

    // Borrowed, so the host must outlive the run.
    const UpdaterHost& host_;
    std::FILE* out_;
    HidTransport transport_;
    WriterCommands commands_;
    BootLoader boot_;
    FirmwareBytes image_;  // deciphered where it lies, once per run
    bool versionMode_ = false;
    bool updateMode_ = false;
    bool waitAtEnd_ = true;
    // Once set it stays set, so later reopenings in Restart use the mode that Connect settled on.
    bool syncMode_ = false;
};

int UpdaterRun::End(int code) {
    if (waitAtEnd_) {
        Say("\n[  ] Press any key to end the operation. ");
        host_.readKey();  // with no terminal there is no key, and no wait
    }
    Say("\n");
    return code;
}

int UpdaterRun::UsageError(const char* program, const char* why) {
    Say(why);
    std::fprintf(out_, "Usage: %s [Version/Update] [Nonwait] \n", program);
    // Overrides an earlier "nonwait": the words "nonwait vex" clear the flag, then fail on the
    // second word and still wait for a key.
    waitAtEnd_ = true;
    return End(UpdateParamError);
}

bool UpdaterRun::Open() {
    const bool ok =
        transport_.HidOpen(WriterVendorId, WriterProductId, InputBufferCount, 0, syncMode_);
    if (!ok && !transport_.PermissionHint().empty())
        std::fprintf(host_.err, "%s\n", transport_.PermissionHint().c_str());
    return ok;
}

// Success means only that the device could be opened again. Whether it came back in the wanted
// mode is left to the caller. The two sleeps add 3000 ms to each restart, so a check with its two
// restarts spends 6 seconds here.
bool UpdaterRun::Restart(bool enter) {
    transport_.FlushInput();
    if (enter)
        boot_.BootEnter();
    else
        boot_.BootLeave();
    transport_.Sleep(RestartSleepMs);
    transport_.HidClose();
    transport_.Sleep(RestartSleepMs);
    return Open();
}

int UpdaterRun::Run(int argc, const char* const* argv) {
    Say("\n");
    Say(Stars);
    Say(Title);
    Say(Stars);
    Say("\n");
    const char* program = argc > 0 ? argv[0] : "QelUpdate";
    // Three words are accepted although the loop below reads just two; a fourth makes argc 5 and
    // ends in the usage text.
    if (argc > 4) return UsageError(program, "");
    for (int i = 1; i < argc && i <= 2; ++i) {
        switch (ClassifyWord(argv[i])) {
            case Word::Version:
                versionMode_ = true;
                break;
            case Word::Nonwait:
                waitAtEnd_ = false;
                break;
            case Word::Update:
                updateMode_ = true;
                break;
            case Word::Unknown:
                return UsageError(program, "Unknow parameter\n");
        }
    }
    if (versionMode_ && updateMode_)
        return UsageError(program, "Error: Select both Version and update\n");

    const int platform = host_.platformId;
    if (platform != 1 && platform != 2) {
        std::fprintf(out_, "Unknow OS ID is %d\n", platform);
        return End(UpdateParamError);
    }
    syncMode_ = platform == 1;

    // Connect returns 0 only when synchronized. Its failure codes are nonzero and have already
    // been through End, so they are returned as they are.
    if (const int failed = Connect()) return failed;
    return VersionCheck();
}

int UpdaterRun::ConnectFail() {
    Say("[  ] QeloWriter   connect Fail.\n");
    return End(UpdateConnectError);
}

// Opens and synchronizes; each failure is tried once more in sync mode.
int UpdaterRun::Connect() {
    // An opening retried here leaves syncMode_ set, which rules out the second retry below. A run
    // therefore tries at most two openings before it gives up.
    if (!Open()) {
        syncMode_ = true;
        if (!Open()) return ConnectFail();
    }
    transport_.FlushInput();
    bool synchronized = commands_.SyncTest(false, false);
    if (!synchronized && !syncMode_) {
        syncMode_ = true;
        if (!Open()) return ConnectFail();
        transport_.FlushInput();
        synchronized = commands_.SyncTest(false, false);
    }
    if (synchronized) return 0;
    Say("[  ] QeloWriter operation Fail.\n");
    transport_.HidClose();
    return End(UpdateOperationError);
}

int UpdaterRun::VersionCheck() {
    Say("[  ] Version Checking....\n");
    if (!Restart(true)) {
        Say("[  ] QeloWriter boot mode connect   Fail.\n");
        return End(UpdateConnectError);
    }
    int major = 0, minor = 0;
    // The numbers read here are not used; the call proves that the boot loader answers. 255 is the
    // failure value.
    if (commands_.GetFirmwareVersion(major, minor) == 255) {
        Say("[  ] QeloWriter boot code check     Fail.\n");
        transport_.HidClose();
        return End(UpdateConnectError);
    }
    // A writer that does not come back under its firmware has no readable version; only an
    // update asked for on the command line goes on without the user's word.
    if (!Restart(false)) {
        // Goes straight to the update, with neither a version line nor a question.
        if (updateMode_) return Update();
        major = 255;
    } else {
        // The result can be ignored because a failed read shows as major 255, the same mark the
        // branch above sets.
        commands_.GetFirmwareVersion(major, minor);
    }
    if (major == 255) {
        Say("[  ] Cannot detect current version.\n");
        if (versionMode_) {
            transport_.HidClose();
            return End(UpdateVersionUnknown);
        }
    } else {
        // The numbers are printed in hexadecimal: minor 16 appears as 10, and minor 8 as 08.
        std::fprintf(out_, "[  ] On-Board Version is V%02x.%02x,Update Version is V01.08 .\n",
                     major, minor);
        std::fflush(out_);
    }
    if (versionMode_) {
        transport_.HidClose();
        // Major weighs 256, so one comparison orders both parts: 1.7 gives 263, 1.8 gives 264 and
        // 2.0 gives 512.
        const int version = major * 256 + minor;
        if (version < UpdateVersionCode) return End(UpdateVersionOlder);
        if (version > UpdateVersionCode) return End(UpdateVersionNewer);
        return End(UpdateOk);
    }
    if (!updateMode_ && !AskToUpdate()) {
        Say("\n     User Abort!!\n");
        transport_.HidClose();
        // Declining shares its exit code, -5, with a failed synchronization; only the printed text
        // tells them apart.
        return End(UpdateOperationError);
    }
    return Update();
}

bool UpdaterRun::AskToUpdate() {
    Say("     Are you went to continue ? (yY/others)");
    const std::optional<int> key = host_.readKey();
    if (!key) {
        std::fputs("\nNo terminal to answer the question: taken as No.\n", host_.err);
        return false;
    }
    // A function key arrives whole as one code 0 (its second code already read): a No.
    return *key == 'y' || *key == 'Y';
}

int UpdaterRun::Update() {
    // Draws an empty bar with one blank per progress dot, 48 in all. The closing carriage return
    // lets the next output overwrite this line, be it the filling bar or the failure message.
    Say(("\n     Updating[" +
         std::string(FirmwareRecordCount * BootRecordSize / DotEveryBytes, ' ') + "]\r")
            .c_str());
    if (!Restart(true)) {
        Say("[  ] QeloWriter boot mode connect   Fail.\n");
        return End(UpdateConnectError);
    }
    transport_.FlushInput();
    // Must precede the download, which receives the image still enciphered.
    BuildBlockKeys();
    int result = UpdateOk;
    if (boot_.DownloadFirmware(image_) != 0) {
        Say("     Firmware download fail.\n");
        result = UpdateDownloadError;
    } else {
        Say("     Firmware download succ.\n");
    }
    // Reached after success and failure alike, so the device is closed before End may wait for a
    // key.
    transport_.HidClose();
    return End(result);
}

}  // namespace

int UpdaterMain(int argc, const char* const* argv, const UpdaterHost& host) {
    // The run's state, the firmware image's copy included, is the run's own: the image is
    // deciphered in place and serves once.
    auto run = std::make_unique<UpdaterRun>(host);
    return run->Run(argc, argv);
}

}  // namespace qelo::updater
