#pragma once
// The snapshot entries that the source walk's rules exclude: the target's
// own, which a comparison neither compares nor deletes. Each stays on the
// target, and WorkerState::m_Kept names it for the update of the snapshot.
//
// A vanished folder that holds such entries is not deleted: its other
// entries are, and it stays with the excluded ones and the folders that
// lead to them.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/Exclusions.h"
#include "engine/WorkerState.h"

class CTargetExclusions {
public:
    // Adds to m_Kept, which the comparison empties first.
    explicit CTargetExclusions(WorkerState& state);

    bool Excludes(int snapshot) const;
    // Whether an entry below snapshot folder `folder` is excluded.
    bool HoldsExcluded(int folder) const;
    // `snapshot`, excluded, stays with everything below it; `sourceFolder`
    // (-1: the root) is the source folder whose partner holds it.
    void Keep(int snapshot, int sourceFolder);
    // Folder `snapshot` vanished but holds excluded entries: it stays with
    // them, and `vanish` gets each other entry below it that can go whole.
    void KeepAround(int snapshot, int sourceFolder, const std::function<void(int)>& vanish);

private:
    // Calls `visit(entry)` for the entries of folder `folder`'s group.
    template <class Visit>
    void ForEachChild(int folder, Visit visit) const;
    void KeepBelow(int snapshot);

    WorkerState& m_state;
    const CItemTable& m_table;
    const int m_nCount;
    std::shared_ptr<const CExclusions> m_pRules;
};
