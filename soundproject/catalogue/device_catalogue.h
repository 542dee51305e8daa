// The device catalogue of "setup.ini" and the lookups between a device's symbol, its section and
// its chip model name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// One entry of the catalogue; a free entry holds two empty texts and the size 0.
struct TInfo {
    std::string Symbol;
    std::string Section;
    std::int32_t Size = 0;
};

constexpr int kDeviceSections = 20;
using TDeviceInfo = std::array<TInfo, kDeviceSections>;

// The sections in catalogue order: "Y0" to "Y9", then "Z0" to "Z9".
std::string DeviceSectionName(int index);
// Whether a section belongs to the 3K series: the "Y" sections (an empty one does not).
bool IsSeries3K(const std::string& section);

// The catalogue searches look at entries 0 to 19 and stop at the first match; free entries take
// part with their empty texts, so an empty argument finds the first free entry.
std::string SymbolOfSection(const TDeviceInfo& info, const std::string& section);
std::int32_t SizeOfSection(const TDeviceInfo& info, const std::string& section);
std::string SectionOfSymbol(const TDeviceInfo& info, const std::string& symbol);
int IndexOfSymbol(const TDeviceInfo& info, const std::string& symbol);

// The fixed model names: the 3K names match whole, the other series' names as prefixes.
std::string SectionOfDeviceName(const std::string& name);
std::string DeviceNameOfSection(const std::string& section);
