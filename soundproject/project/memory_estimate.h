// The memory estimate of a project: the start of the voice data, a fixed overhead, the encoded
// sizes of the sounds and a cost per voice group and per item. Computed in 64 bits, so that no
// sum of 32-bit sizes can wrap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The mode file's "Offset" text read as "0x" + text: hexadecimal digits only, at most 32 bits;
// nothing for anything else.
std::optional<std::uint32_t> OffsetValue(const std::string& offsetText);
// The offset that the estimate reckons with: 1536 (0x600) where OffsetValue gives nothing.
std::int64_t ModeOffset(const std::string& offsetText);

// A grid cell as a decimal number; 0 when it is empty or not wholly digits.
std::int64_t CellNumber(const std::string& cell);

// E = offset + 48 + the sizes + for each group 4, plus 8 per 6-character item or 8 when empty.
std::int64_t MemoryEstimate(std::int64_t offset, const std::vector<std::string>& sizeCells,
                            const std::vector<std::string>& itemLists);

// "Memory Usage: " + E * 100 / romSize (cut toward zero) + "%"; romSize must be positive.
std::string MemoryUsageText(std::int64_t estimate, std::int64_t romSize);

// The project may be compiled while the estimate plus 16 bytes stays below the ROM size.
bool EstimateFits(std::int64_t estimate, std::int64_t romSize);
