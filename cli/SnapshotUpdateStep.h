#pragma once
// `copy --update-snapshot`: the update itself (store/SnapshotUpdate.h).

#include "store/SnapshotUpdate.h"
#include "worker/Worker.h"

// Saves the source table and puts it in place of `snapshot`, the old one
// becoming the backup. False after a message on stderr; the snapshot is then
// as it was.
bool UpdateSnapshot(CWorker& worker, const CString& snapshot);
