// Any bytes as the ROM image of a writer run: the image is opened and checked as the writer tools
// do, and, when accepted, its ROM is read through the deciphered view in the chunks a block
// stream asks for, up to the image's last address. Nothing may crash or read out of bounds.
// The first four bytes choose the run: bit 0 the 3K tool's frequency option, bits 1-10 the
// chunk size less one.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "writer/tool/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t run;
    std::memcpy(&run, data, 4);
    const int fd = ::memfd_create("image", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data + 4, size - 4) == static_cast<ssize_t>(size - 4)) {
        qelo::writer::ImageFile image;
        std::string problem;
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (image.Open(path.c_str(), (run & 1) != 0, problem) ==
                qelo::writer::ImageOpenResult::Opened &&
            image.SeekRom(0)) {
            const qelo::ImageHeader& h = image.header();
            std::vector<uint8_t> chunk(((run >> 1) & 0x3FF) + 1);
            for (int32_t done = 0; done <= image.lastAddress();) {
                int32_t start = 0;
                const int n = qelo::ReadImageDataEx(chunk.data(), static_cast<int>(chunk.size()),
                                                    image.file(), h.HeaderOffset, h.EncStart,
                                                    h.EncEnd, start);
                if (n <= 0) break;
                done += n;
            }
        }
    }
    ::close(fd);
    return 0;
}
