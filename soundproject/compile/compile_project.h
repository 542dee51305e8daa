// The project as the compile reads it: the rows of the sound list and the voice groups and the
// selections of the Compiler page, copied from the main window's controls as plain texts, so that
// the text files of a compile are made without the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soundproject/project/sound_entry.h"

// One voice group; its number is its position in the list, counted from 1.
struct GroupRow {
    std::string Edge;       // "Edge" or "Level"
    std::string Hold;       // "Holdable" or "UnHoldable"
    std::string Retrigger;  // "Retrigger" or "Non-Retrigger"
    std::string ItemList;   // 6-character items: a SoundId and a busy flag
};

struct CompileProject {
    std::vector<SoundEntry> Sounds;  // sound list rows 1 .. RowCount-1, blank rows included
    std::vector<GroupRow> Groups;    // group rows 1 .. RowCount-1
    int ComFmtIndex = 0;             // 0 "4-bit ADPCM", 1 "5-bit u-Law"
    std::string ComFmtText;
    std::string VoutText;       // "VOUT[PWM] - Level n" or "COUT[DAC]"
    std::string ModeText;       // the trigger mode as listed ("Key Single")
    std::string Section;        // the chosen device's catalogue section; empty when none
    std::string ModeCode;       // the trigger mode's code; empty when none
    std::string OffsetText;     // [Global] Offset of the mode's INI file as it stands there
    std::int32_t RomSize = -1;  // the chosen device's ROM size; -1 when the catalogue has none
};

// The first row whose SoundId is id, or null.
const SoundEntry* FindSound(const std::vector<SoundEntry>& sounds, const std::string& id);

// The number of the last group with items; 0 when every group is empty.
int LastGroupWithItems(const std::vector<GroupRow>& groups);
