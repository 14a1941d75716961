#pragma once
// `copy --update-snapshot`: whether the snapshot may follow the transfer,
// and the update itself (see store/SnapshotUpdate.h for its order).

#include <string>

#include "store/SnapshotUpdateRule.h"

// Empty when the snapshot may be updated (store/SnapshotUpdateRule.h), else why not.
std::string WhyNoUpdate(const CWorker& worker, const CopyFacts& facts);

// Saves the source table and puts it in place of `snapshot`, the old one
// becoming the backup. False after a message on stderr; the snapshot is then
// as it was.
bool UpdateSnapshot(CWorker& worker, const CString& snapshot);
