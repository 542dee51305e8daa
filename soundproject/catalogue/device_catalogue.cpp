/*
 * Translates between section, symbol, size and model name by linear search. Lookups by symbol or
 * section go through FirstMatch over the caller's catalogue, while model names come from a fixed
 * table that needs no catalogue.
 */
#include "soundproject/catalogue/device_catalogue.h"

namespace {

struct ModelName {
    const char* section;
    const char* name;
};

constexpr ModelName kModelNames[] = {
    {"Y1", "Qelo3K10"}, {"Y2", "Qelo3K21"}, {"Y3", "Qelo3K42"}, {"Z1", "Qelo10"},
    {"Z2", "Qelo21"},   {"Z3", "Qelo42"},   {"Z4", "Qelo85"},   {"Z6", "Qelo341"},
};

// The field is a pointer to a member of TInfo, so one loop serves searches by Section and by
// Symbol; -1 means no match.
template <class Field>
int FirstMatch(const TDeviceInfo& info, const std::string& value, Field field) {
    for (int i = 0; i < kDeviceSections; ++i) {
        if (info[static_cast<size_t>(i)].*field == value) return i;
    }
    return -1;
}

}  // namespace

std::string DeviceSectionName(int index) {
    // Index 3 gives "Y3" and 13 gives "Z3"; the index must lie from 0 to 19.
    return std::string(1, index < 10 ? 'Y' : 'Z') + std::to_string(index % 10);
}

bool IsSeries3K(const std::string& section) {
    return !section.empty() && section[0] == 'Y';
}

std::string SymbolOfSection(const TDeviceInfo& info, const std::string& section) {
    const int i = FirstMatch(info, section, &TInfo::Section);
    return i < 0 ? std::string() : info[static_cast<size_t>(i)].Symbol;
}

std::int32_t SizeOfSection(const TDeviceInfo& info, const std::string& section) {
    const int i = FirstMatch(info, section, &TInfo::Section);
    // A missing section gives -1, which stays distinct from the size 0 of a free entry.
    return i < 0 ? -1 : info[static_cast<size_t>(i)].Size;
}

std::string SectionOfSymbol(const TDeviceInfo& info, const std::string& symbol) {
    const int i = FirstMatch(info, symbol, &TInfo::Symbol);
    return i < 0 ? std::string() : info[static_cast<size_t>(i)].Section;
}

int IndexOfSymbol(const TDeviceInfo& info, const std::string& symbol) {
    return FirstMatch(info, symbol, &TInfo::Symbol);
}

std::string SectionOfDeviceName(const std::string& name) {
    for (const auto& m : kModelNames) {
        const std::string model = m.name;
        // "Qelo10A" finds "Z1" by its prefix, whereas "Qelo3K10A" finds nothing.
        if (IsSeries3K(m.section) ? name == model : name.compare(0, model.size(), model) == 0)
            return m.section;
    }
    return {};
}

std::string DeviceNameOfSection(const std::string& section) {
    for (const auto& m : kModelNames) {
        if (section == m.section) return m.name;
    }
    return {};
}
