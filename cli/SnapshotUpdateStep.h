#pragma once
// `copy --update-snapshot`: whether the snapshot may follow the transfer,
// and the update itself (see store/SnapshotUpdate.h for its order).

#include <string>

#include "engine/Worker.h"

struct CopyFacts {
    bool interrupted = false;
    bool deleteScript = true;   // the scripts were asked for
    int deletions = 0;          // entries the script deletes
    bool mostDeleted = false;   // more than half of the snapshot, no --max-delete given
};

// Empty when the snapshot may be updated, else why not: the update must
// describe the target once the transfer is applied, so it follows only a
// complete copy without error lines and without comparison warnings, whose
// deletions (if any) are in the script and were not more than half of the
// snapshot without the user's limit, and that changes something.
std::string WhyNoUpdate(const CWorker& worker, const CopyFacts& facts);

// Saves the source table and puts it in place of `snapshot`, the old one
// becoming the backup. False after a message on stderr; the snapshot is then
// as it was.
bool UpdateSnapshot(CWorker& worker, const CString& snapshot);
