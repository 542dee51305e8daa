/*
 * Loads an 8-bit mono wave file into memory through libsndfile, or throws a WaveError that says
 * why not. The file is opened as a regular file first, wrapped in a WaveSource, and read by
 * libsndfile through that source's callbacks. The header is checked in full before samples are
 * read. After the open and after the read loop, the source's readError is looked at before
 * libsndfile's own verdict, because libsndfile takes a failed read for the end of the file.
 */
#include "pakvox/wave/wave_reader.h"

#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "pakvox/wave/wave_source.h"
#include "platform/regular_file.h"

namespace pakvox {
namespace {

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// Names the sample format and channel count for the error text only. The mask drops the container
// and byte-order bits, so just the sample encoding is compared.
std::string Describe(const SF_INFO& info) {
    std::string what;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
            what = "8-bit PCM";
            break;
        case SF_FORMAT_PCM_16:
            what = "16-bit PCM";
            break;
        case SF_FORMAT_PCM_24:
            what = "24-bit PCM";
            break;
        case SF_FORMAT_PCM_32:
            what = "32-bit PCM";
            break;
        case SF_FORMAT_FLOAT:
            what = "32-bit float";
            break;
        case SF_FORMAT_DOUBLE:
            what = "64-bit float";
            break;
        case SF_FORMAT_ULAW:
            what = "u-law";
            break;
        case SF_FORMAT_ALAW:
            what = "A-law";
            break;
        case SF_FORMAT_IMA_ADPCM:
            what = "IMA ADPCM";
            break;
        default:
            what = "compressed or unusual samples";
            break;
    }
    return what + ", " + std::to_string(info.channels) +
           (info.channels == 1 ? " channel" : " channels");
}

}  // namespace

WaveData ReadWave8(const std::string& path, int64_t maxSamples) {
    qelo::platform::RegularFile input = qelo::platform::RegularFile::Open(path, O_RDONLY);
    if (!input.ok()) throw WaveError(input.error());
    // Must be declared before the SNDFILE handle: locals are destroyed in reverse order, so the
    // handle closes while the source it calls into still exists.
    WaveSource source(std::move(input));
    const auto unreadable = [&source] {
        return WaveError(std::string("cannot be read: ") + std::strerror(source.readError));
    };
    SF_VIRTUAL_IO io{WaveSource::Length, WaveSource::Seek, WaveSource::Read, WaveSource::Write,
                     WaveSource::Tell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &source));
    // Comes before the test of file, since a read error can also make the open fail, and would
    // then be reported as a wrong file type.
    if (source.readError != 0) throw unreadable();
    if (!file) throw WaveError(std::string("is no wave file: ") + sf_strerror(nullptr));
    int major = info.format & SF_FORMAT_TYPEMASK;
    // WAVEX is the extensible form of the RIFF header, so it is accepted beside plain WAV.
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) throw WaveError("is no RIFF WAVE file");
    if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_U8 || info.channels != 1)
        throw WaveError("is not 8-bit mono PCM (it holds " + Describe(info) + ")");
    if (info.samplerate <= 0) throw WaveError("has no sample rate");
    // Judged from the header, before a sample is read: a huge file costs neither memory nor time.
    if (info.frames > maxSamples)
        throw WaveError("is too long for any chip (" + std::to_string(info.frames) +
                        " samples, at most " + std::to_string(maxSamples) + ")");

    WaveData wave;
    wave.rate = static_cast<uint32_t>(info.samplerate);
    // In bounded chunks, so that memory follows the samples that are really there.
    constexpr sf_count_t kChunk = 64 * 1024;
    sf_count_t got = 0;
    while (got < info.frames) {
        const sf_count_t want = std::min(kChunk, info.frames - got);
        wave.samples.resize(static_cast<size_t>(got + want));
        // Raw reading counts bytes, which equal samples here only because the format was checked
        // to be 8-bit mono. It also keeps the bytes unsigned, as WaveData holds them.
        const sf_count_t n = sf_read_raw(file.get(), wave.samples.data() + got, want);
        got += n > 0 ? n : 0;
        // A short read ends the loop. With 100000 frames the chunks are 65536 and 34464; if the
        // second gives only 4464, got is 70000 and the count check below throws.
        if (n != want) break;
    }
    // Cuts off the part of the last chunk that was sized but not filled.
    wave.samples.resize(static_cast<size_t>(got));
    if (source.readError != 0) throw unreadable();
    if (got != info.frames)
        throw WaveError("ends before its data chunk does (" + std::to_string(got) + " of " +
                        std::to_string(info.frames) + " samples)");
    return wave;
}

}  // namespace pakvox
