// The system-file list "bin/SysChk.lst": entries naming a file of bin/ and its byte sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct SysChkEntry {
    std::string Name;
    std::string Code;
};

// The entry of a list line, or nothing for a comment (";...") or an empty line. The name is the
// text from behind the first "@" that is two shorter than the position of the first "#", cut
// behind the three characters that follow its last "." (its first three without a "."); the
// code is the eight characters behind the first "#".
std::optional<SysChkEntry> ParseSysChkLine(const std::string& line);

// The piece of a file read between two runs of FileByteSum's between.
constexpr std::size_t kByteSumPiece = 1024 * 1024;

// The sum of all bytes of a regular file modulo 2^32, or nothing when it cannot be read. A large
// file is read in pieces, with between run after each of them; its false stops the reading (no
// sum).
std::optional<std::uint32_t> FileByteSum(const std::string& path,
                                         const std::function<bool()>& between = {});

// Eight upper-case hexadecimal digits.
std::string ByteSumText(std::uint32_t sum);
