/*
 * Turns boot loader operations into fixed-size reports over the HID transport and sends the
 * enciphered firmware through them. Each operation fills a zeroed payload and hands it to Command,
 * which sends one report and waits for one reply before the next operation starts. Record writes
 * share the last record sent, since a reply confirms the record before its own. A download erases
 * first, then deciphers and writes the records in address order.
 */
#include "writer/updater/boot_loader.h"

#include <algorithm>
#include <cstring>

#include "imagetools/format/block_cipher.h"

namespace qelo::updater {

using namespace qelo::writer;

namespace {

// The address's low three bytes, lowest first.
void PutAddress(Payload& p, int address) {
    // 0x7FF0 goes out as F0 7F 00.
    for (int i = 0; i < 3; ++i) p[PayloadAddress + i] = static_cast<uint8_t>(address >> (8 * i));
}

}  // namespace

BootLoader::BootLoader(HidTransport& transport, std::FILE* out)
    : transport_(transport), out_(out) {}

bool BootLoader::Command(Payload& payload, uint8_t* reply) {
    transport_.WriteReport(payload.data());
    return transport_.ReadReport(reply, BootReplyWaitMs) != 0;
}

bool BootLoader::BareCommand(uint8_t op) {
    Payload p{};
    p[PayloadOp] = op;
    Payload reply{};
    return Command(p, reply.data());
}

bool BootLoader::BootEnter() {
    return BareCommand(OpEnterBoot);
}

bool BootLoader::BootLeave() {
    return BareCommand(OpLeaveBoot);
}

bool BootLoader::BootErase(int address, int sizeBytes) {
    Payload p{};
    p[PayloadOp] = OpBootErase;
    p[PayloadCount] = static_cast<uint8_t>(sizeBytes / 1024);
    PutAddress(p, address);
    Payload reply{};
    return Command(p, reply.data());
}

bool BootLoader::BootWriteRecord(int address, int count, const uint8_t* data, int checkMark) {
    // The clamp keeps both copies and the comparison inside the 16-byte record.
    count = std::clamp(count, 0, BootRecordSize);
    Payload p{};
    p[PayloadOp] = checkMark == LastRecordMark ? OpBootWriteLast : OpBootWrite;
    p[PayloadCount] = static_cast<uint8_t>(count);
    PutAddress(p, address);
    std::memcpy(p.data() + PayloadData, data, static_cast<size_t>(count));
    Payload reply{};
    bool ok = Command(p, reply.data());
    // The boot loader answers each write with the record written before it.
    if (ok && checkMark != NoEchoCheck &&
        std::memcmp(reply.data() + PayloadData, lastBootRecord_.data(),
                    static_cast<size_t>(count)) != 0)
        ok = false;
    // Kept even after a failed check, so the next reply is compared with this record and one wrong
    // echo does not fail the records after it.
    std::memcpy(lastBootRecord_.data(), data, static_cast<size_t>(count));
    return ok;
}

void BootLoader::EraseWindow() {
    for (const auto& e : BootEraseList) BootErase(static_cast<int>(e.address), e.sizeBytes);
}

int BootLoader::DownloadFirmware(FirmwareBytes& image) {
    EraseWindow();
    std::fputs("     Updating[", out_);
    std::fflush(out_);
    bool failed = false;
    for (int k = 0; k < FirmwareRecordCount; ++k) {
        const size_t o = static_cast<size_t>(k) * BootRecordSize;
        uint8_t record[BootRecordSize];
        // A 16-byte record is two 8-byte cipher blocks, each under its own offset: record 3 takes
        // the blocks at 48 and 56 and is written at 0x2030.
        DecryptImageBlock(image.data() + o, record, FirmwareBlockPosition(o));
        DecryptImageBlock(image.data() + o + 8, record + 8, FirmwareBlockPosition(o + 8));
        // The reply to the first record carries nothing of this download.
        const bool ok = BootWriteRecord(static_cast<int>(BootWindowStart + o), BootRecordSize,
                                        record, k == 0 ? NoEchoCheck : EchoCheck);
        // A failure is only remembered; the remaining records still go out, and the result is
        // given at the end.
        if (k > 0 && !ok) failed = true;
        if (o % DotEveryBytes == 0) {
            std::fputc('.', out_);
            std::fflush(out_);
        }
    }
    std::fputs("]\n", out_);
    std::fflush(out_);
    return failed ? -1 : 0;
}

}  // namespace qelo::updater
