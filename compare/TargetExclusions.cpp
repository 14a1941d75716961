/*
 * Applies the exclusion rules to snapshot entries and records in m_Kept what must stay. `rows` has
 * one byte per snapshot entry, and `tops` pairs the topmost entry of each kept part with a source
 * folder. Keep marks an entry with all below it, while KeepAround keeps a folder only for the
 * excluded entries inside and reports the rest as vanished. The walks use stacks of their own
 * instead of recursion.
 */
#include "compare/TargetExclusions.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

CTargetExclusions::CTargetExclusions(WorkerState& state)
    : m_state(state),
      m_table(state.m_SnapshotItems),
      m_nCount(state.m_SnapshotItems.GetSize()),
      m_pRules(state.m_Source.m_pExclusions)
{
    // Rows that already have the right size keep their marks; without rules none are set up here.
    if (m_pRules && m_state.m_Kept.rows.size() != static_cast<size_t>(m_nCount))
        m_state.m_Kept.rows.assign(static_cast<size_t>(m_nCount), 0);
}

// The rules get the path relative to the snapshot's root, not the full one.
bool CTargetExclusions::Excludes(int snapshot) const
{
    if (!m_pRules)
        return false;
    const CAttributes& item = m_table[snapshot];
    return m_pRules->Excludes(PathBelowRoot(item.PathView(), m_state.m_Snapshot.m_strPath.Str(), item.NameView()),
                              item.IsFolder());
}

template <class Visit>
void CTargetExclusions::ForEachChild(int folder, Visit visit) const
{
    for (int child = m_table[folder].m_nFirstChild; InGroup(m_table, child, m_nCount, folder); ++child) {
        // A damaged table's groups can lead back only to where they began.
        if (child != folder)
            visit(child);
    }
}

// Stops at the first group with a match. An excluded folder is itself the answer, so it is never
// entered.
bool CTargetExclusions::HoldsExcluded(int folder) const
{
    if (!m_pRules)
        return false;
    std::vector<int> folders{folder};
    bool found = false;
    while (!found && !folders.empty()) {
        const int next = folders.back();
        folders.pop_back();
        ForEachChild(next, [&](int child) {
            if (Excludes(child))
                found = true;
            else if (m_table[child].IsFolder() && child != folder)
                folders.push_back(child);
        });
    }
    return found;
}

void CTargetExclusions::Keep(int snapshot, int sourceFolder)
{
    m_state.m_Kept.tops.push_back({sourceFolder, snapshot});
    KeepBelow(snapshot);
}

// Raises the excluded count once for the whole subtree, however many rows it marks.
void CTargetExclusions::KeepBelow(int snapshot)
{
    ++m_state.m_Snapshot.m_nExcluded;
    std::vector<int> entries{snapshot};
    while (!entries.empty()) {
        const int next = entries.back();
        entries.pop_back();
        m_state.m_Kept.rows[static_cast<size_t>(next)] = 1;
        if (m_table[next].IsFolder())
            ForEachChild(next, [&](int child) {
                // In a damaged table a chain can lead back to the starting entry; pushing it again
                // would never end.
                if (child != snapshot)
                    entries.push_back(child);
            });
    }
}

// Works in three passes: list the entries below, carry "holds" up to the parents, then keep or
// vanish each one. The folder itself is kept but not counted as excluded.
void CTargetExclusions::KeepAround(int snapshot, int sourceFolder, const std::function<void(int)>& vanish)
{
    m_state.m_Kept.tops.push_back({sourceFolder, snapshot});
    // The entries below, depth first (the deletion list's order), each with
    // its parent's place; an excluded one is not entered.
    struct Below {
        int entry;
        int parent;  // place in `below`, -1: `snapshot`
        bool excluded;
        bool holds = false;  // a folder with an excluded entry somewhere below
    };
    std::vector<Below> below;
    std::vector<std::pair<int, int>> pending;  // entry, parent's place
    const auto pushChildren = [&](int folder, int place) {
        const size_t first = pending.size();
        ForEachChild(folder, [&](int child) {
            if (child != snapshot)
                pending.emplace_back(child, place);
        });
        // The stack gives back the last entry first, so children 4, 5, 6 are turned to 6, 5, 4 and
        // come out in table order.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    };
    pushChildren(snapshot, -1);
    while (!pending.empty()) {
        const auto [entry, parent] = pending.back();
        pending.pop_back();
        const bool excluded = Excludes(entry);
        below.push_back({entry, parent, excluded});
        if (!excluded && m_table[entry].IsFolder())
            pushChildren(entry, static_cast<int>(below.size()) - 1);
    }
    // Parents stand before their children in `below`, so going backwards settles an entry before
    // its parent is looked at. If b in folder a is excluded, b marks a, and a then marks its own
    // parent.
    for (size_t k = below.size(); k-- > 0;) {
        const Below& item = below[k];
        if (item.parent >= 0 && (item.excluded || item.holds))
            below[static_cast<size_t>(item.parent)].holds = true;
    }
    m_state.m_Kept.rows[static_cast<size_t>(snapshot)] = 1;
    // `vanish` gets only the topmost entry of a part that goes whole; what lies below that entry
    // is skipped, as its parent holds nothing excluded.
    for (const Below& item : below) {
        // Inside an entry that goes whole.
        if (item.parent >= 0 && !below[static_cast<size_t>(item.parent)].holds)
            continue;
        if (item.excluded)
            KeepBelow(item.entry);
        else if (item.holds)
            m_state.m_Kept.rows[static_cast<size_t>(item.entry)] = 1;
        else
            vanish(item.entry);
    }
}
