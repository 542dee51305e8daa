/*
 * Checks bytes of files and of the chip against the blank value 0xFF or against expected data. The
 * compare opens its inputs at the first offset and walks them in step, chunk by chunk, counting
 * differences. The write test takes file as a map of the chip: it looks there for two blank
 * offsets, then programs and reads back the same addresses through commands. The two routines
 * share no state.
 */
#include "writer/tool/spare_routines.h"

#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/regular_file.h"

namespace qelo::writer {
namespace {

constexpr size_t CompareChunk = 1024;
using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A null path, a failed open and a failed seek all come back as null, so the caller has to know
// for itself whether a null path was intended.
FilePtr OpenAt(const char* path, int32_t offset) {
    FilePtr f(path ? platform::RegularFile::Open(path, O_RDONLY).ReleaseToStdio("rb") : nullptr,
              &std::fclose);
    if (f && std::fseek(f.get(), offset, SEEK_SET) != 0) f.reset();
    return f;
}

}  // namespace

bool CompareFiles(const char* expected, const char* actual, int32_t first, int32_t last,
                  std::FILE* log, float& passRatio, int& errorCount) {
    passRatio = 0;
    errorCount = 0;
    FilePtr want = OpenAt(expected, first);
    FilePtr got = OpenAt(actual, first);
    if ((expected && !want) || !got) {
        std::fprintf(log, "File open error for compare.\n\n");
        return false;
    }
    const int32_t length = last - first + 1;
    if (length <= 0) return true;
    // With no expected file, a is never read into and keeps its 0xFF fill, so each chunk is
    // compared with blank bytes.
    std::vector<uint8_t> a(CompareChunk, 0xFF), b(CompareChunk);
    for (int32_t done = 0; done < length;) {
        const size_t n = std::min<size_t>(CompareChunk, static_cast<size_t>(length - done));
        if ((want && std::fread(a.data(), 1, n, want.get()) != n) ||
            std::fread(b.data(), 1, n, got.get()) != n)
            break;
        for (size_t i = 0; i < n; ++i) {
            if (a[i] == b[i]) continue;
            // Counting goes on past the limit because the ratio needs the full count; only
            // difference 25 prints the closing message.
            if (++errorCount <= CompareLogLimit)
                std::fprintf(log, "Error #%02d at %06X [%02X] --> [%02X].\n", errorCount,
                             static_cast<unsigned>(first + done + static_cast<int32_t>(i)), a[i],
                             b[i]);
            else if (errorCount == CompareLogLimit + 1)
                std::fprintf(log, "\nThere are more than %d errors .... (Stoping log).\n",
                             CompareLogLimit);
        }
        done += static_cast<int32_t>(n);
    }
    // For example, 30 differences in 3000 bytes give 2970 * 100 / 3000 = 99.
    passRatio = static_cast<float>((length - errorCount) * 100.0 / length);
    return true;
}

bool BlankWriteTest(WriterCommands& commands, std::FILE* file, int32_t first, int32_t last,
                    std::FILE* out) {
    // -1 means none found. low is set once, high moves with each further blank byte, so equal
    // values mean a single one.
    int32_t low = -1, high = -1;
    if (file && std::fseek(file, first, SEEK_SET) == 0) {
        for (int32_t a = first; a <= last; ++a) {
            const int c = std::fgetc(file);
            if (c == EOF) break;
            if (c != 0xFF) continue;
            if (low < 0) low = a;
            high = a;
        }
    }
    if (low < 0 || high == low) {
        std::fprintf(out, "\n     Cannot find two blank address for program test.");
        return false;
    }
    std::fprintf(out, "\n     Find two loaction for write test <%06X>,<%06X>\n",
                 static_cast<unsigned>(low), static_cast<unsigned>(high));
    bool passed = true;
    // 0x55 and 0xAA are complementary, so between them each data bit is written once as 0 and once
    // as 1.
    for (const auto& [address, value] : {std::pair<int32_t, uint8_t>{low, 0x55}, {high, 0xAA}}) {
        commands.ResetAddress();
        commands.SetAddress(address);
        commands.WriteByte(value);
        // The address is set up again so that the read does not depend on where the write left it.
        commands.ResetAddress();
        commands.SetAddress(address);
        const uint8_t back = commands.ReadByte();
        std::fprintf(out, "     Write to %06x with %02Xh,and read back value is %02Xh\n",
                     static_cast<unsigned>(address), value, back);
        // A failure sticks, but the loop goes on, so both results are printed.
        passed = passed && back == value;
    }
    return passed;
}

}  // namespace qelo::writer
