#pragma once
// The manifest that a finished copy leaves in its destination folder, for
// the guarded apply on the target.

#include <functional>
#include <vector>

#include "engine/platform/CString.h"

class CWorker;

// Describes the entries of the source table that arrived (`arrived`, source
// indices; `destinationOf` gives where each one went), the staging folders of
// kind changes, and the snapshot's records of every target entry that they
// replace or that the deletion list removes, whole vanished folders
// included. Writes it as MANIFEST_NAME into the destination; false, last
// error set, when that fails.
bool WriteCopyManifest(const CWorker& worker, const std::vector<int>& arrived,
                       const std::function<CString(int)>& destinationOf, bool complete);
