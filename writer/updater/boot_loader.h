// The writer's boot loader as the updater drives it: enter and leave, erase, record writes with
// their echo check, and the download of the carried firmware.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "writer/transport/hid_transport.h"
#include "writer/updater/firmware_image.h"

namespace qelo::updater {

inline constexpr int BootReplyWaitMs = 500;
inline constexpr int FirmwareRecordCount = writer::FirmwareImageSize / writer::BootRecordSize;
inline constexpr int DotEveryBytes = 512;  // one progress dot per 512 bytes: 48 in all

struct BootErase {
    uint32_t address;
    int sizeBytes;  // sent as kilobytes, truncated: 3584 goes out as 3
};
inline constexpr std::array<BootErase, 6> BootEraseList = {{{0x2000, 4096},
                                                            {0x3000, 4096},
                                                            {0x4000, 4096},
                                                            {0x5000, 4096},
                                                            {0x6000, 4096},
                                                            {0x7000, 3584}}};

// Check marks of BootWriteRecord.
inline constexpr int NoEchoCheck = 0;
inline constexpr int EchoCheck = 1;
inline constexpr int LastRecordMark = -1;

class BootLoader {
  public:
    BootLoader(writer::HidTransport& transport, std::FILE* out);

    bool BootEnter();
    bool BootLeave();
    bool BootErase(int address, int sizeBytes);
    // count is at most 16; the result is whether a reply came and, with a check mark other than
    // 0, whether it echoed the record before.
    bool BootWriteRecord(int address, int count, const uint8_t* data, int checkMark);
    // Erases the window and writes the firmware; 0 on success, -1 when a checked record failed.
    // image is the enciphered firmware; it is deciphered where it lies.
    int DownloadFirmware(FirmwareBytes& image);
    // Erases the window, as every download begins.
    void EraseWindow();

  private:
    bool Command(writer::Payload& payload, uint8_t* reply);
    // A command of the op alone, its reply awaited and dropped.
    bool BareCommand(uint8_t op);

    writer::HidTransport& transport_;
    std::FILE* out_;
    std::array<uint8_t, writer::BootRecordSize> lastBootRecord_{};
};

}  // namespace qelo::updater
