/*
 * Marks the listed entries, then hands each mark down from parent to child in a single pass,
 * counting as it goes.
 */
#include "cli/DeletionCount.h"

#include <vector>

int CountDeletedEntries(const CWorker& worker)
{
    const CItemTable& table = worker.m_SnapshotItems;
    const int size = table.GetSize();
    std::vector<bool> deleted(static_cast<size_t>(size), false);
    for (const int index : worker.m_DeleteList) {
        if (index >= 0 && index < size)
            deleted[static_cast<size_t>(index)] = true;
    }
    // Parents come before their children in a table, breadth first.
    int count = 0;
    for (int i = 0; i < size; ++i) {
        const int parent = table[i].m_nParent;
        // If only folder 2 is listed, with 5 inside it and 9 inside 5, the result is 3. An entry
        // listed along with its folder counts once.
        if (parent >= 0 && parent < i && deleted[static_cast<size_t>(parent)])
            deleted[static_cast<size_t>(i)] = true;
        count += deleted[static_cast<size_t>(i)] ? 1 : 0;
    }
    return count;
}
