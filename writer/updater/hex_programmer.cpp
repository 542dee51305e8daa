/*
 * Feeds Intel-HEX text to the boot loader as aligned 16-byte records, and holds separate helpers
 * that compare files and pass a file through the device. An address record sets the upper half
 * used by the data records after it, and a data record inside the window becomes one or two boot
 * writes. The writer must already be in its boot loader, since no enter command is sent here. Once
 * anything is written, a closing write marked as last and a leave command follow.
 */
#include "writer/updater/hex_programmer.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/regular_file.h"

namespace qelo::updater {
namespace {

using namespace qelo::writer;

constexpr int HexLineLimit = 1024;  // 1023 characters and the terminating zero
constexpr int FieldsEnd = 9;        // ":" count(2) address(4) type(2)
// The record types the programmer acts on; any other is reported and skipped.
constexpr unsigned RecordData = 0x00;
constexpr unsigned RecordEndOfFile = 0x01;
constexpr unsigned RecordExtendedLinearAddress = 0x04;
constexpr int StreamChunk = PayloadSize - 2;
constexpr int StreamReplyWaitMs = 1000;

// The value of n hex digits from at.
unsigned HexField(const char* at, int n) {
    unsigned value = 0;
    for (int i = 0; i < n; ++i) value = value * 16 + static_cast<unsigned>(HexDigitValue(at[i]));
    return value;
}

void PrintHalf(std::FILE* out, const uint8_t* half) {
    for (int i = 0; i < BootRecordSize; ++i) std::fprintf(out, " %02x", half[i]);
    std::fputc('\n', out);
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 0;
}

int ProgramHexFile(std::FILE* file, BootLoader& boot, std::FILE* out) {
    boot.EraseWindow();
    char line[HexLineLimit];
    unsigned upper = 0;
    // Numbers the messages, not the lines of the file; the message for a record too large prints
    // it without raising it.
    int messages = 1;
    bool ok = true;
    bool written = false;
    std::array<uint8_t, 2 * BootRecordSize> buffer{};
    uint32_t lastAddress = 0;
    while (std::fgets(line, sizeof line, file)) {
        const size_t length = std::strcspn(line, "\r\n");
        if (line[0] != ':' || length < static_cast<size_t>(FieldsEnd)) continue;
        const unsigned count = HexField(line + 1, 2);
        const unsigned address = HexField(line + 3, 4);
        const unsigned type = HexField(line + 7, 2);
        if (type == RecordEndOfFile) continue;
        if (type == RecordExtendedLinearAddress) {
            if (length < static_cast<size_t>(FieldsEnd + 4)) continue;
            upper = HexField(line + FieldsEnd, 4);
            if (address != 0)
                std::fprintf(out, "\n[%03d] Unknow Linear= %x\n", messages++, address);
            continue;
        }
        if (type != RecordData) {
            // The counter fills both fields; the record itself, type included, follows.
            std::fprintf(out, "\n[%03d] unknow record type (%d).\n", messages, messages);
            ++messages;
            std::fprintf(out, "      %s", line);
            continue;
        }
        if (count > BootRecordSize) {
            std::fprintf(out, "line %d Too large record !!\n", messages);
            continue;
        }
        if (length < FieldsEnd + 2 * count) continue;
        // The address is cut to 24 bits and to a 16-byte boundary: 0x2018 gives offset 8 and full
        // 0x2010, and 16 bytes from there need 8 + 16 = 24 places, hence two halves.
        const unsigned offset = address & 0xF;
        const uint32_t full = ((upper << 16) + address) & 0xFFFFF0;
        const bool twoHalves = offset + count > BootRecordSize;
        // Only the boot loader's window takes data; a record must not run past its end.
        if (full < BootWindowStart || full + (twoHalves ? 32u : 16u) > BootWindowEnd) continue;
        // Filled only after every skip above, so after the loop the buffer still holds the last
        // record written. Places the record does not cover go out as 0xFF.
        buffer.fill(0xFF);
        for (unsigned i = 0; i < count; ++i)
            buffer[offset + i] = static_cast<uint8_t>(HexField(line + FieldsEnd + 2 * i, 2));
        std::fprintf(out, "[%08x]", full);
        PrintHalf(out, buffer.data());
        // The &= makes the call whatever ok holds, so a failed record does not stop the ones after
        // it.
        ok &= boot.BootWriteRecord(static_cast<int>(full), BootRecordSize, buffer.data(),
                                   written ? EchoCheck : NoEchoCheck);
        written = true;
        if (twoHalves) {
            std::fputs("          ", out);
            PrintHalf(out, buffer.data() + BootRecordSize);
            ok &= boot.BootWriteRecord(static_cast<int>(full + BootRecordSize), BootRecordSize,
                                       buffer.data() + BootRecordSize, EchoCheck);
        }
        lastAddress = full;
    }
    // The first half of the last record is sent again under the last mark, and its reply must echo
    // the loop's final write, which no reply had confirmed yet. With nothing written, neither this
    // nor the leave command is sent.
    if (written) {
        ok &= boot.BootWriteRecord(static_cast<int>(lastAddress), BootRecordSize, buffer.data(),
                                   LastRecordMark);
        boot.BootLeave();
    }
    std::fflush(out);
    return ok ? 0 : -1;
}

int CompareFileContents(const std::string& first, const std::string& second) {
    std::FILE* a = platform::RegularFile::Open(first, O_RDONLY).ReleaseToStdio("rb");
    std::FILE* b = platform::RegularFile::Open(second, O_RDONLY).ReleaseToStdio("rb");
    int equal = a && b ? 1 : 0;
    char chunkA[1024], chunkB[1024];
    while (equal) {
        const size_t n = std::fread(chunkA, 1, sizeof chunkA, a);
        const size_t m = std::fread(chunkB, 1, sizeof chunkB, b);
        // Lengths are compared first, so memcmp sees only bytes that both reads filled. Two empty
        // files end on the first pass with equal still 1.
        if (n != m || std::memcmp(chunkA, chunkB, n) != 0) equal = 0;
        if (n == 0 || n != m) break;
    }
    if (a) std::fclose(a);
    if (b) std::fclose(b);
    return equal;
}

// Replies are taken as running one report behind: the first is dropped, and a closing empty report
// brings out the last chunk. N chunks make N + 1 reports and as many replies, N of them kept. Up
// to GetPipeStages reports, and at least one, go out before the first reply is awaited; that lead
// is held until the final loop collects it.
void UpdaterStreamFile(HidTransport& transport, std::FILE* input, std::FILE* output, uint8_t op) {
    if (!input || !output || !transport.IsWriteHandleOpen() || !transport.IsReadHandleOpen())
        return;
    Payload report{};
    Payload reply{};
    report[PayloadOp] = op;
    const auto next = [&] {
        const size_t n = std::fread(report.data() + 2, 1, StreamChunk, input);
        report[PayloadCount] = static_cast<uint8_t>(n);
        return n > 0;
    };
    // A device that stops answering ends the stream instead of holding the program.
    const auto receive = [&](bool keep) {
        if (transport.ReadReport(reply.data(), StreamReplyWaitMs) == 0) return false;
        // The count byte comes from the device, so it is held to the 62 bytes that follow it in
        // the reply.
        if (keep)
            std::fwrite(reply.data() + 2, 1, std::min<size_t>(reply[PayloadCount], StreamChunk),
                        output);
        return true;
    };
    int ahead = 0;
    while (ahead < std::max(1, transport.GetPipeStages()) && next()) {
        transport.WriteReport(report.data());
        ++ahead;
    }
    if (ahead == 0 || !receive(false)) return;
    while (next()) {
        transport.WriteReport(report.data());
        if (!receive(true)) return;
    }
    report[PayloadCount] = 0;
    report[2] = 0;
    transport.WriteReport(report.data());
    for (int i = 0; i < ahead; ++i)
        if (!receive(true)) return;
}

}  // namespace qelo::updater
