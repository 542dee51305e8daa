// Build step: makes the writer firmware that QelUpdate carries, sealed as the boot loader checks
// it, enciphers it under the image format's block scheme and writes it as a C++ source file.
//   qelo_make_firmware_image OUTPUT.cpp
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imagetools/builder/image_builder.h"
#include "writer/updater/firmware_image.h"

using namespace qelo;

namespace {

// The firmware's content: a banner the device can report, then code-like filler from a fixed
// seed, so that every build embeds the same bytes. The last kilobyte is the boot loader's own
// and stays erased.
std::vector<uint8_t> PlainFirmware() {
    std::vector<uint8_t> image(writer::FirmwareImageSize, 0xFF);
    const char banner[] = "Qelo USB writer application firmware V01.08";
    std::memcpy(image.data(), banner, sizeof banner);
    uint32_t x = 0x51E70CA5;
    for (size_t i = sizeof banner; i < writer::FirmwareSealOffset; ++i) {
        x = x * 1664525u + 1013904223u;
        image[i] = static_cast<uint8_t>(x >> 24);
    }
    writer::SealFirmware(image.data(), updater::UpdateVersion);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> image = PlainFirmware();
    for (size_t o = 0; o < image.size(); o += 8)
        support::EncryptImageBlock(image.data() + o, updater::FirmwareBlockPosition(o));

    std::string text =
        "// Made by qelo_make_firmware_image at build time; not to be edited.\n"
        "#include \"writer/updater/firmware_image.h\"\n\n"
        "namespace qelo::updater {\n\n"
        "const FirmwareBytes& EmbeddedFirmwareImage() {\n"
        "    static const FirmwareBytes image = {\n";
    char cell[8];
    for (size_t i = 0; i < image.size(); ++i) {
        std::snprintf(cell, sizeof cell, "0x%02X,", image[i]);
        text += (i % 16 == 0 ? "        " : " ") + std::string(cell) + (i % 16 == 15 ? "\n" : "");
    }
    text += "    };\n    return image;\n}\n\n}  // namespace qelo::updater\n";

    const std::string temp = std::string(argv[1]) + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok || std::rename(temp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "%s: cannot write the firmware source\n", argv[1]);
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
