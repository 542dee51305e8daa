// The line rule and the number rule of INI files with the semantics of the Windows profile
// services, apart from any file: the INI reader applies them line by line, and so can a check
// that goes over a whole text once.
#pragma once

#include <optional>
#include <string>

namespace qelo::platform {

struct IniLine {
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // Key only: trimmed, a matching pair of quotes removed
};

// One line without its '\n'; a trailing '\r' is dropped, and so is a byte-order mark on the
// first line. Blank lines, comments (';') and lines without '=' are Other.
IniLine ParseIniLine(std::string line, bool firstLine);

// Without the blanks around it.
std::string TrimIni(const std::string& s);

// Section and key names match without regard to case.
bool SameIniName(const std::string& a, const std::string& b);

// Decimal, or hexadecimal behind "0x" or "$"; nothing when the text is not wholly a number or
// does not fit 32 bits (hexadecimal up to 0xFFFFFFFF reads as a 32-bit word).
std::optional<int> ParseIniInteger(const std::string& text);

}  // namespace qelo::platform
