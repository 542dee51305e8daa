// The five stream operations over the engine of block_stream.cpp.
#include <algorithm>
#include <cstring>

#include "writer/streams/block_stream.h"

namespace qelo::writer {
namespace {

// A report begins with its id byte, so payload offsets shift by one: the count is at index 2, data
// at 6.
constexpr int ReportCount = 1 + PayloadCount;
constexpr int ReportData = 1 + PayloadData;

// A reply's data count is a signed byte; anything outside 0..48 is no data the stream can use.
int ReplyCount(const uint8_t* reply) {
    const int count = static_cast<int8_t>(reply[ReportCount]);
    return count >= 0 && count <= ChunkSize ? count : -1;
}

// Counts what the replies of a read stream deliver, never more than the range asks for.
class ReplyTally {
  public:
    explicit ReplyTally(int length) : left_(length) {}
    // The bytes of this reply that belong to the range; -1 for a reply with no valid count.
    int Take(const uint8_t* reply) {
        const int count = ReplyCount(reply);
        if (count < 0) return -1;
        // For a range of 50 bytes, two replies of 48 give 48 and then 2; later ones give 0.
        const int take = std::min(count, left_);
        left_ -= take;
        return take;
    }
    bool Complete() const { return left_ == 0; }

  private:
    int left_;
};

}  // namespace

// build fills outgoing reports from image, while use writes the data of the replies to copy, which
// may be null when no copy is wanted.
bool BlockStreams::ProgramFromImage(std::FILE* image, std::FILE* copy, uint8_t op, int& first,
                                    int& last, bool slaveMarker) {
    if (!image) return false;
    const auto build = [&](uint8_t* report, int n) {
        int32_t start = 0;
        const int delivered = ReadImageChunk(report + ReportData, n, image, start);
        if (delivered < 0) return -1;
        const int marker = slaveMarkerAddress_;
        // Only the chunk that holds the marker's address is patched: with start 0x100 and 48 bytes
        // delivered, address 0x110 is data byte 16.
        if (slaveMarker && start <= marker && marker < start + delivered)
            report[ReportData + marker - start] = SlaveMarker;
        return delivered;
    };
    // A program stream's answers lag one byte behind: the first reply's data start one byte
    // late, and the closing reply carries the last byte.
    bool lagTaken = op != OpWriteBlock;
    int left = last - first + 1;
    const auto put = [&](const uint8_t* bytes, int count) {
        const int take = std::min(count, left);
        std::fwrite(bytes, 1, static_cast<size_t>(take), copy);
        left -= take;
    };
    const auto use = [&](const uint8_t* reply) {
        if (!copy) return true;
        const int count = ReplyCount(reply);
        if (count < 0) return false;
        // For 96 bytes under OpWriteBlock, two replies of 48 yield 47 and 48 bytes, and the
        // closing reply supplies the last one.
        if (lagTaken) {
            put(reply + ReportData, count);
        } else if (count > 1) {
            put(reply + ReportData + 1, count - 1);
            lagTaken = true;
        }
        return true;
    };
    if (!RunStream(op, first, last, build, use)) return false;
    // lastControlReply_ is indexed without a report id, unlike the replies that use receives.
    if (copy && op == OpWriteBlock) put(lastControlReply_.data() + PayloadData, 1);
    return true;
}

// data is consumed in order from its first byte and must cover every byte build is asked for; the
// replies are accepted unread.
bool BlockStreams::ProgramFromMemory(const uint8_t* data, int& first, int& last) {
    if (!data) return false;
    int offset = 0;
    const auto build = [&](uint8_t* report, int n) {
        std::memcpy(report + ReportData, data + offset, static_cast<size_t>(n));
        offset += n;
        return n;
    };
    return RunStream(OpWriteBlock, first, last, build, [](const uint8_t*) { return true; });
}

// For 100 bytes, replies of 48, 48 and 4 complete the tally; 48 and 0 leave 52 outstanding, so the
// read fails even if the stream itself succeeded.
bool BlockStreams::RunReadStream(int first, int last, const TakeBytes& take) {
    ReplyTally tally(last - first + 1);
    const auto use = [&](const uint8_t* reply) {
        const int count = tally.Take(reply);
        return count >= 0 && take(reply + ReportData, count);
    };
    // A chip that delivered fewer bytes than the range asks for was not read, whatever it sent.
    return RunStream(
               OpReadBlock, first, last, [](uint8_t*, int n) { return n; }, use) &&
           tally.Complete();
}

// buffer needs room for last - first + 1 bytes; the tally keeps offset within that. A failed read
// can leave it partly filled.
bool BlockStreams::ReadToMemory(uint8_t* buffer, int& first, int& last) {
    if (!buffer) return false;
    int offset = 0;
    return RunReadStream(first, last, [&](const uint8_t* data, int count) {
        std::memcpy(buffer + offset, data, static_cast<size_t>(count));
        offset += count;
        return true;
    });
}

bool BlockStreams::ReadToFile(std::FILE* file, int& first, int& last) {
    if (!file) return false;
    return RunReadStream(first, last, [&](const uint8_t* data, int count) {
        // A short write fails the read just as an invalid reply count does; bytes already written
        // stay in the file.
        return std::fwrite(data, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
    });
}

bool BlockStreams::ReadAndCompare(std::FILE* image, int& first, int& last, float& passRatio,
                                  int& errorCount, int flags, uint16_t infoLength) {
    passRatio = 0;
    errorCount = 0;
    // During CompareChunk this is the address of the chunk's first byte, so it advances only after
    // the chunk has been compared.
    comparePosition_ = first;
    const bool read = RunReadStream(first, last, [&](const uint8_t* data, int count) {
        if (!CompareChunk(data, 1, static_cast<size_t>(count), image, errorCount, flags,
                          infoLength))
            return false;
        comparePosition_ += count;
        return true;
    });
    if (!read) return false;
    const int length = last - first + 1;
    // 4 errors in 256 bytes give 252 * 100.0 / 256 = 98.4375 percent.
    passRatio = static_cast<float>((length - errorCount) * 100.0 / length);
    return true;
}

void BlockStreams::StreamFileThroughDevice(std::FILE* input, std::FILE* output, uint8_t op) {
    if (!input || !output || !transport_.IsReadHandleOpen() || !transport_.IsWriteHandleOpen())
        return;
    constexpr int FileData = 1 + 2;  // this older layout carries data from payload [2]
    Report report{};
    Report reply{};
    report[1] = op;
    const auto next = [&] {
        const size_t n = std::fread(report.data() + FileData, 1, ChunkSize, input);
        // The report is reused, so after a short last chunk old bytes remain behind the new ones;
        // the count tells which are valid.
        report[ReportCount] = static_cast<uint8_t>(n);
        return n;
    };
    const auto use = [&] {
        // At most 62 bytes are taken, since data starting at index 3 then ends exactly at the
        // 65-byte report's end.
        const int count = std::min<int>(reply[ReportCount], PayloadSize - 2);
        std::fwrite(reply.data() + FileData, 1, static_cast<size_t>(count), output);
    };
    int inFlight = 0;
    // next() consumes input, so it stands after the stage limit: tested first, it would read one
    // chunk that is never sent.
    for (int i = 0; i < std::max(1, transport_.GetPipeStages()) && next() > 0; ++i) {
        if (!Send(report.data())) return;
        ++inFlight;
    }
    // Answers run one report behind, so the first carries none of this file's data and is
    // discarded.
    if (inFlight == 0 || !ReadReply(reply.data())) return;
    while (next() > 0) {
        if (!Send(report.data()) || !ReadReply(reply.data())) return;
        use();
    }
    // This empty report pushes out the last data. With 4 reports in the pipe, 3 replies are still
    // owed here; this one makes 4, matching inFlight.
    report[ReportCount] = 0;
    report[FileData] = 0;
    if (!Send(report.data())) return;
    for (int i = 0; i < inFlight; ++i) {
        if (!ReadReply(reply.data())) return;
        use();
    }
}

}  // namespace qelo::writer
