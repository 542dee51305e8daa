/*
 * Searches the project's lists for a sound by its id and for the last voice group that has items.
 */
#include "soundproject/compile/compile_project.h"

// The result points into sounds, so it is valid only while that vector is neither changed nor
// destroyed.
const SoundEntry* FindSound(const std::vector<SoundEntry>& sounds, const std::string& id) {
    for (const SoundEntry& s : sounds)
        if (s.SoundId == id) return &s;
    return nullptr;
}

// Empty groups in between still count: items in groups 1 and 3 give 3.
int LastGroupWithItems(const std::vector<GroupRow>& groups) {
    for (size_t g = groups.size(); g > 0; --g)
        if (!groups[g - 1].ItemList.empty()) return static_cast<int>(g);
    return 0;
}
