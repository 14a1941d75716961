#pragma once
// The entries below one folder of an item table.

#include <utility>
#include <vector>

#include "engine/Attributes.h"

// Every entry below `folder` (not itself), group by group, each folder
// before what it holds. Bounded as every walk over groups: a chain of
// folders can lead back only to where it began.
template <class Visit>
void ForEachBelow(const CItemTable& table, int folder, Visit visit)
{
    const int count = table.GetSize();
    std::vector<std::pair<int, int>> frames{{table[folder].m_nFirstChild, folder}};  // next, parent
    while (!frames.empty()) {
        auto& [next, parent] = frames.back();
        if (!InGroup(table, next, count, parent)) {
            frames.pop_back();
            continue;
        }
        const int entry = next++;
        visit(entry);
        if (table[entry].IsFolder() && entry != folder)
            frames.emplace_back(table[entry].m_nFirstChild, entry);
    }
}
