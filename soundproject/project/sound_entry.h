// The texts of the sound list's rows and of the voice groups' item lists: sound identifiers,
// mute cells and six-character items.
#pragma once

#include <optional>
#include <string>

// One sound of the sound list: the cells of its row.
struct SoundEntry {
    std::string FileName;
    std::string Rate;
    std::string Size;
    std::string Type;
    std::string FilePath;
    std::string SoundId;
};

// Sound numbers have four digits; the title row's "I0000" is number 0.
inline constexpr int kMaxSoundNumber = 9999;
inline constexpr std::size_t kGroupItemLength = 6;

// "I" and the number with at least four digits.
std::string SoundIdText(int number);
// Characters 2 to 5 of a SoundId as a decimal number; 0 when they are no number.
int SoundIdNumber(const std::string& soundId);

// A mute's time as the user typed it: decimal digits only, 1 to 60000 ("0100" reads as 100).
std::optional<int> ParseMuteTime(const std::string& text);
// "Mute: " + T + " mS" and "*Mute" + T, with T as typed.
std::string MuteFileName(const std::string& timeText);
std::string MuteFilePath(const std::string& timeText);
// The T of a mute's FileName: the text between "Mute: " and " mS".
std::string MuteTimeText(const std::string& fileName);
// A FilePath that belongs to a mute, which is never played or read as a file.
bool IsMutePath(const std::string& filePath);

// The number of whole items of an item list.
std::size_t ItemCount(const std::string& itemList);
// The list without the items of a sound: every soundId + "0", then every soundId + "1".
std::string WithoutSound(std::string itemList, const std::string& soundId);

// Whether a path may go into a command line or a voice script: no double quote and no control
// character, which would change what the line says.
bool IsScriptSafePath(const std::string& path);
