// Writes the seeds of report_fuzz into the folder given: host sessions as the writer tools and
// the firmware updater run them, built with the protocol's own helpers, and a few odd packets.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "writer/protocol/protocol.h"
#include "writer/protocol/sim_link.h"
#include "writersim/fuzz/report_session.h"

namespace {

using namespace qelo::writer;
namespace fuzz = qelo::writersim::fuzz;

// Builds five scripted host sessions as byte strings and writes each to its own .bin file for the
// fuzz target to start from. A session opens with the setup byte, and its calls append
// length-prefixed packets in the order the device will take them. Typed payloads go through Send,
// which adds the report id, while Packet takes raw bytes, so malformed input can be recorded too.
// Nothing is sent to a device here; replies are never seen, so the call order alone decides what
// the device goes through.
class Session {
  public:
    explicit Session(uint8_t setup) : bytes_{setup} {}

    void Packet(const std::vector<uint8_t>& raw) {
        // The length prefix is one byte, so raw must stay at or below 255 bytes; a longer packet
        // would wrap the prefix and its tail would be parsed as further packets.
        bytes_.push_back(static_cast<uint8_t>(raw.size()));
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    }
    void Send(const Payload& payload) {
        // HandleReport expects the report id first, here 0.
        std::vector<uint8_t> report{0};
        report.insert(report.end(), payload.begin(), payload.end());
        Packet(report);
    }
    void Op(uint8_t op, uint8_t data5 = 0, uint8_t data6 = 0) {
        Payload p{};
        p[PayloadOp] = op;
        p[5] = data5;
        p[6] = data6;
        Send(p);
    }
    void Probes(int n) {
        for (int i = 0; i < n; ++i) Send(ProbePayload(static_cast<uint8_t>(i)));
    }
    void SyncTest() {
        Payload p{};
        p[PayloadOp] = OpSyncTest;
        p[PayloadCount] = SyncTextLength;
        std::memcpy(p.data() + 2, SyncPattern + 2, SyncTextLength);
        Send(p);
        // Bytes 3 and 4 step through '2','1' up to '6','5', so the five rounds differ from each
        // other.
        for (int i = 0; i < 5; ++i) {
            p[3] = static_cast<uint8_t>('2' + i);
            p[4] = static_cast<uint8_t>('1' + i);
            Send(p);
        }
        // Answers run one report behind, so this empty report draws out the reply to the last
        // round.
        Send(Payload{});
    }
    void Version() {
        Payload p{};
        p[PayloadOp] = OpGetVersion;
        std::copy(VersionRequestPayload.begin(), VersionRequestPayload.end(), p.begin() + 5);
        Send(p);
        // The reply to the first request still carries the older answer; the repeat collects the
        // version.
        Send(p);
    }
    void Select(uint8_t chipId, uint32_t start, bool forced) {
        Op(OpSetChip, chipId, forced);
        Op(OpDetectChip, chipId, forced);
        Op(OpGetResult, chipId, forced);
        ResetAddress();
        SetAddress(start);
    }
    void ResetAddress() {
        Op(OpAccessEnd);
        Op(OpAccessBegin);
    }
    void SetAddress(uint32_t count) {
        Payload p{};
        p[PayloadOp] = OpSetAddress;
        PutLe32(p.data() + 5, count);
        Send(p);
    }
    // A block stream over length bytes: its reports, the end marker and, for programming, the
    // write end.
    void Stream(uint8_t op, int length, uint8_t value = 0x5A) {
        Payload p{};
        p[PayloadOp] = op;
        for (int sent = 0; sent < length; sent += ChunkSize) {
            p[PayloadCount] = static_cast<uint8_t>(std::min(ChunkSize, length - sent));
            // Each report gets its own fill value, 0x5A, 0x5B and so on, and is filled to the end
            // even when the count of the last one is smaller.
            if (op == OpWriteBlock) std::fill(p.begin() + PayloadData, p.end(), value++);
            Send(p);
        }
        p[PayloadOp] = OpStreamEnd;
        p[PayloadCount] = 1;
        Send(p);
        if (op == OpWriteBlock) {
            // Written bytes stay pending in the device until OpWriteEnd programs them.
            Op(OpWriteEnd);
            Op(OpStreamEnd);
        }
    }
    void Measure(uint8_t code) {
        Op(OpMeasureFreq, code);
        // The harness clock moves 50 ms per packet, so this request comes well within the 1200 ms
        // of MeasureMs.
        Op(OpGetResult, code);
    }
    void BootRecord(uint8_t op, uint32_t address, int count, uint8_t value) {
        Payload p{};
        p[PayloadOp] = op;
        p[PayloadCount] = static_cast<uint8_t>(count);
        p[2] = static_cast<uint8_t>(address);
        p[3] = static_cast<uint8_t>(address >> 8);
        p[4] = static_cast<uint8_t>(address >> 16);
        // The fill stops at 59 bytes while the count byte keeps the value as passed.
        std::fill(p.begin() + PayloadData, p.begin() + PayloadData + std::min(count, 59), value);
        Send(p);
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s folder\n", argv[0]);
        return 1;
    }
    std::vector<std::pair<std::string, Session>> seeds;

    Session connect(fuzz::SessionChip("Qelo3k10"));
    connect.Probes(8);
    connect.SyncTest();
    connect.Version();
    connect.Select(0xF6, 0, false);
    connect.Select(0xF1, 0x100, true);
    connect.Op(OpAccessEnd);
    connect.Op(OpSetChip);
    seeds.push_back({"connect-detect-select", connect});

    Session program(fuzz::SessionChip("Qelo3k21") | fuzz::SessionOtp);
    program.Select(0xF2, 0, false);
    program.Stream(OpWriteBlock, 100);
    program.ResetAddress();
    program.Stream(OpReadBlock, 100);
    program.SetAddress(6);
    program.Op(OpWriteBlock, 0x55);  // a single byte, as the write test writes it
    program.Op(OpStreamEnd);
    program.Op(OpWriteEnd);
    program.Op(OpStreamEnd);
    seeds.push_back({"program-and-read-otp", program});

    Session measure(fuzz::SessionChip("Qelo3k42") | fuzz::SessionReadProtect | fuzz::SessionFaults);
    measure.Select(0xF3, 0, false);
    measure.Op(OpWriteBlock, 0x16, 0x00);  // System Information length 44
    measure.Op(OpStreamEnd);
    measure.Op(OpWriteEnd);
    // With SessionFaults the curve has points at 38, 60 and 127: 0x26 and 0x7F hit its ends, 60
    // also has a MeasureFail fault, and 0x52 (82) falls between two points.
    for (uint8_t code : {0x26, 60, 0x52, 0x7F}) measure.Measure(code);
    measure.ResetAddress();
    measure.SetAddress(36);
    measure.Stream(OpReadBlock, 2);
    // Sixteen bytes below the top of the 32-bit range, so reading 48 bytes runs past the counter's
    // wrap to zero.
    measure.SetAddress(0xFFFFFFF0u);
    measure.Stream(OpReadBlock, 48);
    measure.SyncTest();
    measure.SyncTest();
    seeds.push_back({"measure-protect-faults", measure});

    Session boot(fuzz::SessionChip("Qelo10") | fuzz::SessionBoot);
    boot.Version();
    // Six erases, 0x2000 to 0x7000, step through the whole firmware window.
    for (uint32_t a = 0x2000; a < 0x8000; a += 0x1000) boot.BootRecord(OpBootErase, a, 0, 0);
    for (int k = 0; k < 4; ++k) boot.BootRecord(OpBootWrite, 0x2000 + 16u * k, 16, 0x20);
    // One byte more than a 16-byte record.
    boot.BootRecord(OpBootWrite, 0x2040, 17, 0x21);
    boot.BootRecord(OpBootWriteLast, 0x7FF0, 16, 0x22);
    boot.Op(OpLeaveBoot);
    boot.Version();
    seeds.push_back({"boot-loader", boot});

    Session odd(0);
    odd.Packet({SimNoteTaken, 0, 1, 0});
    odd.Packet({SimNoteBuffers, 0, 32, 0});
    odd.Packet({});
    odd.Packet({0});
    odd.Packet(std::vector<uint8_t>(100, OpReadBlock));
    odd.Packet(std::vector<uint8_t>(64, OpSyncTest));
    odd.Op(OpSimSetChip, 0x82);
    odd.Op(OpSimDetect);
    odd.Op(OpGetResult);
    odd.Op(OpEnterBoot);
    odd.Op(OpEnterBoot);
    seeds.push_back({"odd-packets", odd});

    for (const auto& [name, session] : seeds) {
        const std::string path = std::string(argv[1]) + "/" + name + ".bin";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(session.Bytes().data()),
                  static_cast<std::streamsize>(session.Bytes().size()));
        // A failed open or write leaves the stream in a failed state, so this one check covers
        // both; the folder must already exist.
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
