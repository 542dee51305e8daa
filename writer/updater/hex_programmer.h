// Programs an Intel-HEX file through the boot loader, and the updater's two file helpers. No
// command of the updater uses them; they serve a bench with firmware builds of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "writer/transport/hid_transport.h"
#include "writer/updater/boot_loader.h"

namespace qelo::updater {

// "0".."9" give 0..9, letters of either case 10..35, anything else 0.
int HexDigitValue(char c);

// Erases the window and writes the file's data records inside 0x2000..0x7FFF; 0 when every
// record got a reply and every checked record its echo, else -1.
int ProgramHexFile(std::FILE* file, BootLoader& boot, std::FILE* out);

// 1 when both files open and hold the same bytes, else 0.
int CompareFileContents(const std::string& first, const std::string& second);

// Sends input through the device in 62-byte chunks under op and writes the replies' data to
// output. Nothing happens unless both files are given and the device is open; a reply that
// does not come within the wait ends the stream.
void UpdaterStreamFile(writer::HidTransport& transport, std::FILE* input, std::FILE* output,
                       uint8_t op);

}  // namespace qelo::updater
