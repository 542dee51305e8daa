// The generators of the sample installation's files; each returns the file's content.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "installation/generator/catalogue.h"

namespace qelo::installation {

std::string SetupIni();
std::string ModeIni(char digit, const TriggerMode& mode);

// A valid ROM image whose ROM part is exactly the mode's Offset bytes long.
std::vector<uint8_t> ProgramTemplate(const Device& device, char compressionDigit,
                                     const TriggerMode& mode);

std::vector<uint8_t> AppNote(const Device& device, const TriggerMode& mode);

// The lead-in chime: 8-bit mono PCM with the canonical 44-byte header.
std::vector<uint8_t> ChimeWave();

// A few short 8-bit mono PCM waves at 8000 Hz that a first project can be built from, by file
// name; they go to the installation's "Samples" folder, outside the checked system files.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleWaves();

// Sum of all bytes modulo 2^32, as 8 upper-case hexadecimal digits.
std::string FileByteSum(const std::vector<uint8_t>& bytes);

// "@name#SUM" lines for files below bin/, given by their names there; throws when a name has no
// three-letter extension or a line would pass 35 characters.
std::string SysChkList(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);

}  // namespace qelo::installation
