/*
 * Searches the sound and group rows from the first or the last entry, and checks that a path can
 * stand in a script.
 */
#include "gui/compile/compile_project.h"

#include <algorithm>

const SoundRow* FindSound(const std::vector<SoundRow>& sounds, const std::string& id) {
    for (const SoundRow& s : sounds)
        if (s.SoundId == id) return &s;
    return nullptr;
}

int LastGroupWithItems(const std::vector<GroupRow>& groups) {
    // Counts down on g - 1, since an unsigned index would wrap below zero; the result is 1-based.
    for (size_t g = groups.size(); g > 0; --g)
        if (!groups[g - 1].ItemList.empty()) return static_cast<int>(g);
    return 0;
}

bool IsSafeScriptPath(const std::string& path) {
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '"' || u < 0x20 || u == 0x7F;
    });
}
