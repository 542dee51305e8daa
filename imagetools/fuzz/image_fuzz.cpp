// Any bytes as a ROM image: the header reader, the header-text dump and both check-sum forms must
// neither crash nor read out of bounds.
#include <cstdio>
#include <cstring>

#include "imagetools/format/image_format.h"
#include "imagetools/qelchk/checker.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    int32_t romSize;
    std::memcpy(&romSize, data, 4);
    romSize &= 0x1FFFFFF;  // keep a run short
    std::FILE* f = std::tmpfile();
    std::fwrite(data + 4, 1, size - 4, f);
    qelo::ImageHeader header;
    if (qelo::ReadImageHeader(f, header) && qelo::EncRangeValid(header)) {
        qelo::SysInfoResult result;
        uint16_t stored = 0xFFFF;
        qelo::ComputeCheckSum(f, header, result, romSize);
        qelo::CheckerComputeCheckSum(f, header, result, romSize, stored);
        qelo::ToolLog log("qelchk");
        qelo::DumpHeaderText(f, header, log);
    }
    std::fclose(f);
    return 0;
}
