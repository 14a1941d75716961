#pragma once
// `copy --update-snapshot`: why the snapshot does not follow a transfer, in
// the outcome's words, and the update itself (store/SnapshotUpdate.h).

#include <string>

#include "engine/Worker.h"
#include "store/SnapshotUpdate.h"

// Empty for UpdateBlock::None.
std::string UpdateBlockText(UpdateBlock block);

// Saves the source table and puts it in place of `snapshot`, the old one
// becoming the backup. False after a message on stderr; the snapshot is then
// as it was.
bool UpdateSnapshot(CWorker& worker, const CString& snapshot);
