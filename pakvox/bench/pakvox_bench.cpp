// pakvox_bench [SECONDS]: encodes an hour (or SECONDS) of 8 kHz 8-bit speech with pakvox's ADPCM
// and u-Law coders and prints time, real-time factor and signal-to-noise ratio after decoding,
// and the same for sox's IMA ADPCM and u-law as the reference.
//
// The speech comes from espeak-ng, resampled by sox, and is repeated at varying levels to fill
// the hour. Both are looked up at run time; without espeak-ng a synthetic speech-like signal is
// used, without sox the reference figures are left out. Each is said on the output.
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pakvox/encoders/adpcm_codec.h"
#include "pakvox/encoders/ulaw_codec.h"
#include "pakvox/script/voice_script.h"
#include "pakvox/testsupport/decoders.h"
#include "pakvox/testsupport/signals.h"
#include "pakvox/testsupport/wave_fixture.h"
#include "pakvox/wave/wave_reader.h"
#include "platform/testsupport/run_program.h"

using namespace pakvox;
namespace support = qelo::support;

namespace {

constexpr int kRate = 8000;

const char* const kPassages[] = {
    "Welcome. Please press the green button to start the machine, and the red button to stop "
    "it. The water tank is empty. Please fill it before the next cycle.",
    "Good morning. Today is Monday, the seventeenth of December. The temperature outside is "
    "four degrees, with light rain expected in the afternoon.",
    "Warning: the door is open. Close the door and try again. Battery low, please connect the "
    "charger. Thank you for using our product.",
    "One, two, three, four, five, six, seven, eight, nine, ten. Eleven, twelve, thirteen, "
    "fourteen, fifteen, sixteen, seventeen, eighteen, nineteen, twenty.",
};
// Four voices reading four passages give 16 recordings. Pitch and speed are kept as text because
// they go straight into the argument list of espeak-ng.
const struct {
    const char* voice;
    const char* pitch;
    const char* speed;
} kVoices[] = {
    {"en", "40", "160"}, {"en-us", "60", "175"}, {"en+f3", "55", "150"}, {"en+m3", "35", "185"}};

// Returns the first executable match in PATH order, or an empty string, which the callers take as
// "not installed".
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The steady clock does not jump when the system time is set. The work hands its results out
// through captured variables, so only what is inside the call is timed.
double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Speech from espeak-ng at 8 kHz 8-bit, or empty when the tools are missing or fail.
std::vector<uint8_t> EspeakSpeech(const std::string& espeak, const std::string& sox,
                                  const support::TempDir& dir) {
    std::vector<uint8_t> speech;
    int n = 0;
    for (const auto& v : kVoices) {
        for (const char* text : kPassages) {
            std::string raw = dir / ("s" + std::to_string(n) + ".wav");
            // The counter advances here, after both names were built, so a pair shares its number:
            // s0.wav and s0_8k.wav.
            std::string low = dir / ("s" + std::to_string(n++) + "_8k.wav");
            // sox runs only if espeak-ng succeeded, since it converts the file just written. One
            // failure discards all the speech collected so far, and main then falls back to the
            // synthetic signal.
            if (support::RunProgram(espeak,
                                    {"-v", v.voice, "-p", v.pitch, "-s", v.speed, "-w", raw, text},
                                    dir.path())
                        .exitCode != 0 ||
                support::RunProgram(
                    sox,
                    {"-G", raw, "-r", "8000", "-c", "1", "-b", "8", "-e", "unsigned-integer", low},
                    dir.path())
                        .exitCode != 0)
                return {};
            WaveData w = ReadWave8(low, kMaxSamples);
            speech.insert(speech.end(), w.samples.begin(), w.samples.end());
        }
    }
    return speech;
}

// Repeats the material at levels from 100 % down to 55 %, as recordings differ in level.
std::vector<uint8_t> FillTo(const std::vector<uint8_t>& material, size_t count) {
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        // material must not be empty, or this divides by zero; main makes sure of that before the
        // call.
        size_t round = i / material.size();
        double gain = 1.0 - 0.15 * static_cast<double>(round % 4);
        // 128 is silence in unsigned 8-bit sound, so the gain scales the distance from 128. In the
        // fourth round the gain is 0.55, and a sample of 228 becomes 128 + 100 * 0.55 = 183. No
        // gain exceeds 1, so the result stays within 0 to 255.
        double v = 128 + (material[i % material.size()] - 128) * gain;
        out[i] = static_cast<uint8_t>(std::lround(v));
    }
    return out;
}

std::vector<int16_t> DecodeWithSndfile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    // One value per frame is enough because the files come from the mono input. An empty result
    // stands for a file that could not be opened or holds no frames.
    std::vector<int16_t> out(static_cast<size_t>(info.frames));
    sf_read_short(f, out.data(), info.frames);
    sf_close(f);
    return out;
}

// RTF is the computing time per second of sound, and the figure beside it is the inverse. 1.8 s
// for 3600 s of sound gives 0.0005, or 2000 times real time.
void Report(const char* what, double seconds, double audioSeconds, double snr) {
    std::printf("%-26s %8.3f s   RTF %.6f (%7.0fx real time)   SNR %6.2f dB\n", what, seconds,
                seconds / audioSeconds, audioSeconds / seconds, snr);
}

}  // namespace

int main(int argc, char* argv[]) {
    const double audioSeconds = argc > 1 ? std::atof(argv[1]) : 3600.0;
    // atof returns 0 for text that is not a number, so such an argument ends in the usage message
    // too.
    if (audioSeconds <= 0) {
        std::fprintf(stderr, "Usage: %s [seconds of audio, default 3600]\n", argv[0]);
        return 1;
    }
    const size_t count = static_cast<size_t>(audioSeconds * kRate);
    support::TempDir dir;
    const std::string espeak = FindInPath("espeak-ng"), sox = FindInPath("sox");

    std::vector<uint8_t> material;
    if (espeak.empty() || sox.empty())
        std::printf("espeak-ng or sox not found: using a synthetic speech-like signal\n");
    else
        material = EspeakSpeech(espeak, sox, dir);
    if (material.empty()) {
        // Missing tools were already reported above; this message is for tools that are installed
        // but did not deliver.
        if (!espeak.empty() && !sox.empty())
            std::printf("espeak-ng or sox failed: using a synthetic speech-like signal\n");
        material = support::SpeechLikeSignal(kRate * 60, kRate);
    } else {
        std::printf("material: %.1f s of espeak-ng speech, repeated at 4 levels\n",
                    static_cast<double>(material.size()) / kRate);
    }
    const std::vector<uint8_t> input = FillTo(material, count);
    std::printf("input: %.0f s of 8 kHz 8-bit mono (%zu samples)\n\n", audioSeconds, count);

    std::vector<uint8_t> coded;
    // Only the encoding is inside the timed call. Decoding and comparing happen in the arguments
    // of Report, after the clock has stopped.
    double t = Seconds([&] { coded = EncodeAdpcm(input.data(), input.size()); });
    Report("pakvox 4-bit ADPCM", t, audioSeconds,
           support::SignalToNoiseDb(input, support::DecodeAdpcm(coded, CodedSampleCount(count))));
    // The last argument is the mu value, which a compile takes from the script's encoder settings.
    t = Seconds([&] { coded = EncodeUlaw(input.data(), input.size(), 26); });
    Report("pakvox 5-bit u-Law (EQ01)", t, audioSeconds,
           support::SignalToNoiseDb(input, support::DecodeUlaw(coded, CodedSampleCount(count))));

    if (sox.empty()) {
        std::printf("\nsox not found: no reference figures\n");
        return 0;
    }
    const std::string in = dir / "input.wav";
    support::WriteWave8(in, kRate, input);
    const struct {
        const char* name;
        const char* encoding;
        const char* file;
    } refs[] = {{"sox IMA ADPCM (4-bit)", "ima-adpcm", "ima.wav"},
                {"sox u-law (8-bit)", "u-law", "ulaw.wav"},
                // sox's times include starting it and moving the files; a plain copy shows
                // that share.
                {"sox plain copy (I/O only)", "unsigned-integer", "copy.wav"}};
    for (const auto& r : refs) {
        const std::string out = dir / r.file;
        int status = 0;
        // The run gets the same input file each time. Its exit status is kept for the check after
        // the timing, and a reference that fails is reported and skipped, leaving the others and
        // the exit status of the benchmark unaffected.
        t = Seconds([&] {
            status = support::RunProgram(sox, {in, "-e", r.encoding, out}, dir.path()).exitCode;
        });
        if (status != 0) {
            std::printf("%-26s failed (exit %d)\n", r.name, status);
            continue;
        }
        std::vector<int16_t> decoded = DecodeWithSndfile(out);
        if (decoded.empty()) {
            std::printf("%-26s output unreadable\n", r.name);
            continue;
        }
        Report(r.name, t, audioSeconds, support::SignalToNoiseDb(input, decoded));
    }
    return 0;
}
