/*
 * Estimates how much memory a project takes and compares it with the ROM size. ModeOffset turns
 * the offset text into the starting value, MemoryEstimate adds the size cells and group costs to
 * it, and MemoryUsageText and EstimateFits judge the sum. Unreadable text falls back to a fixed
 * number instead of failing.
 */
#include "soundproject/project/memory_estimate.h"

#include <cctype>

namespace {

constexpr std::int64_t kDefaultOffset = 0x600;
constexpr std::int64_t kOverhead = 0x30;
constexpr std::int64_t kGroupCost = 4;
constexpr std::int64_t kItemCost = 8;
constexpr std::size_t kItemLength = 6;
constexpr std::int64_t kMargin = 16;

}  // namespace

std::optional<std::uint32_t> OffsetValue(const std::string& offsetText) {
    if (offsetText.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char ch : offsetText) {
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
        const int digit = std::isdigit(static_cast<unsigned char>(ch))
                              ? ch - '0'
                              : std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10;
        value = value * 16 + digit;
        // Checked after each digit, so value stays far below the 64-bit limit however long the
        // text is.
        if (value > 0xFFFFFFFFll) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::int64_t ModeOffset(const std::string& offsetText) {
    return OffsetValue(offsetText).value_or(kDefaultOffset);
}

std::int64_t CellNumber(const std::string& cell) {
    // Numbers of 18 digits stay below 10^18 and fit into 64 bits.
    if (cell.empty() || cell.size() > 18) return 0;
    std::int64_t value = 0;
    for (const char ch : cell) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return 0;
        value = value * 10 + (ch - '0');
    }
    return value;
}

std::int64_t MemoryEstimate(std::int64_t offset, const std::vector<std::string>& sizeCells,
                            const std::vector<std::string>& itemLists) {
    std::int64_t e = offset + kOverhead;
    for (const std::string& cell : sizeCells) e += CellNumber(cell);
    for (const std::string& items : itemLists) {
        const auto count = static_cast<std::int64_t>(items.size() / kItemLength);
        // I00011I00020 has 12 characters, so its two items cost 4 + 16 = 20; an empty list costs 4
        // + 8 = 12.
        e += kGroupCost + (items.empty() ? kItemCost : count * kItemCost);
    }
    return e;
}

std::string MemoryUsageText(std::int64_t estimate, std::int64_t romSize) {
    return "Memory Usage: " + std::to_string(estimate * 100 / romSize) + "%";
}

bool EstimateFits(std::int64_t estimate, std::int64_t romSize) {
    return estimate + kMargin < romSize;
}
