/*
 * Builds and takes apart the texts that identify sounds, mutes and group items, and checks paths
 * for use in a script. MuteFileName and MuteTimeText share one prefix and suffix, so the second
 * gives back what the first was given.
 */
#include "soundproject/project/sound_entry.h"

#include <cctype>
#include <cstdio>

namespace {

const std::string kMutePrefix = "Mute: ";
const std::string kMuteSuffix = " mS";
const std::string kMutePathPrefix = "*Mute";
constexpr int kMaxMuteTime = 60000;

void EraseAll(std::string& s, const std::string& what) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at))
        s.erase(at, what.size());
}

}  // namespace

std::string SoundIdText(int number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "I%04d", number);
    return buf;
}

int SoundIdNumber(const std::string& soundId) {
    // Only the four characters after the first are read, and the first is not checked: I0012 gives
    // 12.
    if (soundId.size() < 5) return 0;
    int n = 0;
    for (size_t i = 1; i < 5; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(soundId[i]))) return 0;
        n = n * 10 + (soundId[i] - '0');
    }
    return n;
}

std::optional<int> ParseMuteTime(const std::string& text) {
    if (text.empty()) return std::nullopt;
    long value = 0;
    for (const char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
        value = value * 10 + (ch - '0');
        // Tested inside the loop, so a long run of digits stops before value can overflow.
        if (value > kMaxMuteTime) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return static_cast<int>(value);
}

std::string MuteFileName(const std::string& timeText) {
    return kMutePrefix + timeText + kMuteSuffix;
}

std::string MuteFilePath(const std::string& timeText) {
    return kMutePathPrefix + timeText;
}

std::string MuteTimeText(const std::string& fileName) {
    const size_t frame = kMutePrefix.size() + kMuteSuffix.size();
    if (fileName.size() < frame) return std::string();
    return fileName.substr(kMutePrefix.size(), fileName.size() - frame);
}

bool IsMutePath(const std::string& filePath) {
    return filePath.compare(0, kMutePathPrefix.size(), kMutePathPrefix) == 0;
}

std::size_t ItemCount(const std::string& itemList) {
    return itemList.size() / kGroupItemLength;
}

std::string WithoutSound(std::string itemList, const std::string& soundId) {
    EraseAll(itemList, soundId + "0");
    EraseAll(itemList, soundId + "1");
    return itemList;
}

bool IsScriptSafePath(const std::string& path) {
    for (const char ch : path) {
        // Where char is signed, bytes from 0x80 up would be negative without the cast and count as
        // control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}
