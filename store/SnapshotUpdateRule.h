#pragma once
// When a copy lets the snapshot follow it. The updated snapshot describes the
// target once the transfer is applied, so it may replace the snapshot only
// when the target will really be in that state: every listed entry arrived,
// the comparison saw the whole source, and every pending deletion is in the
// script. A transfer that only deletes updates it too, so that the next
// comparison does not list the same deletions again. The window and the
// command line both ask this rule and only word its answer differently.

#include "engine/Worker.h"

struct CopyFacts {
    bool interrupted = false;   // the copy was stopped before its end
    bool deleteScript = true;   // the scripts were asked for
    int deletions = 0;          // entries the script deletes (CountDeletedEntries)
    bool mostDeleted = false;   // more than half of the snapshot, and the user set no limit
};

enum class SnapshotUpdateBlock {
    None,                    // the snapshot may be updated
    Interrupted,
    CopyErrors,              // error lines, or a listed entry that did not arrive
    CompareWarnings,         // the comparison could not see all of the source
    DeletionsWithoutScript,  // deletions pending and no script carries them
    MostDeleted,
    NothingChanged,          // nothing copied, nothing to delete
};

// Read after the copy's final report.
SnapshotUpdateBlock FindSnapshotUpdateBlock(const CWorker& worker, const CopyFacts& facts);
