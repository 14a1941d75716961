#pragma once
// Load, scan, compare: what `compare` and `copy` both do before they act.
// Loads the snapshot file into the snapshot table (OP_LOAD_SNAPSHOT), walks
// the source folder into the source table (OP_SCAN_SOURCE) and compares the
// two (OP_COMPARE); afterwards the worker holds both tables and the copy and
// delete lists.
//
// Returns false after one message on stderr naming the file or folder and the
// reason, when the snapshot cannot be opened or read, is damaged or cut short
// (a comparison with it would list wrong copies and deletions; see
// ReportLoad), or the source folder cannot be listed. A table that comes out empty is no failure
// (the comparison then changes nothing); a note on stderr says so.

#include <optional>

#include "engine/Worker.h"

// `sourceFolder` empty: the snapshot's root (CWorker::GetSnapshotPath).
bool RunComparePipeline(CWorker& worker, const CString& snapshotFile, const std::optional<CString>& sourceFolder);
