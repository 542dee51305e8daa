// Reading of INI files with the semantics of the Windows profile services, which the installation's
// files were written for.
#pragma once

#include <optional>
#include <string>

namespace qelo::platform {

// Every read consults the file anew, so a file edited while the program runs is seen at once.
// Section and key names match without regard to case; blanks around names and values are trimmed;
// a value wrapped in a matching pair of quotes loses them; the first of duplicate keys wins; lines
// beginning with ';' are comments. A missing file, section or key gives the default.
class IniFile {
  public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // Decimal, or hexadecimal behind "0x" or "$"; a value that is not wholly a number, or does
    // not fit 32 bits, gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
    // 0 is false, any other number true.
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

  private:
    std::optional<std::string> Lookup(const std::string& section, const std::string& key) const;
    std::string path_;
};

}  // namespace qelo::platform
