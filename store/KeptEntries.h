#pragma once
// What an update of the snapshot saves when the comparison kept target
// entries that the rules exclude (WorkerState::m_Kept): the source table
// with each kept entry, and what stays below it in the snapshot, in the
// group of its source folder. A later cycle without the rule then finds them
// in the snapshot as the target has them, and never deletes them unseen.

#include <vector>

#include "engine/Attributes.h"
#include "engine/WorkerState.h"

// m_bChanged of a row that came from the snapshot: the target's entry, whose
// digest the save must not read from the source.
inline constexpr int32_t KEPT_ON_TARGET = 4;

struct TableWithKept {
    CItemTable table;
    FolderSummary summary;  // the source's, counts recounted
};

// Breadth first, as every table; the kept rows' paths lie below the source's
// root. A damaged snapshot's groups are followed as far as they are sound.
TableWithKept WithKeptEntries(const CItemTable& source, const FolderSummary& sourceSummary, const CItemTable& snapshot,
                              const KeptEntries& kept);
