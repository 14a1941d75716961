/*
 * Expands the detected moves, which name only the top entry of each moved tree, into what later
 * steps need. PlanMoves pairs old and new relative paths for each entry it can place, while the
 * two other functions return flags indexed like the snapshot and source tables. All three read the
 * worker state without changing it and skip moves whose needed index is out of range.
 */
#include "transfer/MovePlan.h"

#include <utility>

#include "engine/EntryTree.h"
#include "engine/WorkerState.h"

namespace {


bool InTable(const CItemTable& table, int index) { return index >= 0 && index < table.GetSize(); }

}  // namespace

std::vector<PlannedMove> PlanMoves(const WorkerState& state)
{
    const CItemTable& source = state.m_SourceItems;
    const CItemTable& snapshot = state.m_SnapshotItems;
    const CString& sourceRoot = state.m_Source.m_strPath;
    const CString& snapshotRoot = state.m_Snapshot.m_strPath;
    std::vector<PlannedMove> planned;
    for (const EntryMove& move : state.m_Moves) {
        if (!InTable(source, move.source) || !InTable(snapshot, move.snapshot))
            continue;
        auto to = NamesBelowRoot(source[move.source].PathView(), sourceRoot.Str(), PATH_SEPARATOR);
        // The snapshot's separator is taken from its root, as its paths need not use the one of
        // this system.
        auto from = NamesBelowRoot(snapshot[move.snapshot].PathView(), snapshotRoot.Str(), RootSeparator(snapshotRoot.Str()));
        if (!to || !from)
            continue;
        const bool folder = source[move.source].IsFolder();
        // The folder goes in ahead of its contents; the second flag is true only for such a moved
        // folder itself.
        planned.push_back({folder, folder, move.source, *from, *to});
        if (!folder)
            continue;
        const size_t depth = to->size();
        ForEachBelow(source, move.source, [&](int entry) {
            auto inner = NamesBelowRoot(source[entry].PathView(), sourceRoot.Str(), PATH_SEPARATOR);
            // Keeps begin() + depth within the path and leaves at least one name for the tail.
            if (!inner || inner->size() <= depth)
                return;
            // The old path is the old folder plus the tail below the new one: with a/x moved to
            // b/c/x, depth is 3, and b/c/x/f gives a/x/f.
            RelativePath old = *from;
            old.insert(old.end(), inner->begin() + static_cast<std::ptrdiff_t>(depth), inner->end());
            planned.push_back({source[entry].IsFolder(), false, entry, std::move(old), std::move(*inner)});
        });
    }
    return planned;
}

std::vector<bool> MovedAwayEntries(const WorkerState& state)
{
    const CItemTable& snapshot = state.m_SnapshotItems;
    std::vector<bool> moved(static_cast<size_t>(snapshot.GetSize()), false);
    for (const EntryMove& move : state.m_Moves) {
        if (!InTable(snapshot, move.snapshot))
            continue;
        moved[static_cast<size_t>(move.snapshot)] = true;
        if (snapshot[move.snapshot].IsFolder())
            ForEachBelow(snapshot, move.snapshot, [&](int entry) { moved[static_cast<size_t>(entry)] = true; });
    }
    return moved;
}

std::vector<bool> MovedInEntries(const WorkerState& state)
{
    const CItemTable& source = state.m_SourceItems;
    std::vector<bool> moved(static_cast<size_t>(source.GetSize()), false);
    for (const EntryMove& move : state.m_Moves) {
        // Unlike in MovedAwayEntries, a file moved on its own stays unmarked here; only moved
        // folders and what lies below them are flagged.
        if (!InTable(source, move.source) || !source[move.source].IsFolder())
            continue;
        moved[static_cast<size_t>(move.source)] = true;
        ForEachBelow(source, move.source, [&](int entry) { moved[static_cast<size_t>(entry)] = true; });
    }
    return moved;
}
