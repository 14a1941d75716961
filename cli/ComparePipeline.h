#pragma once
// Load, scan, compare: what `compare` and `copy` both do before they act.
// Loads the snapshot file into the snapshot table (OP_LOAD_SNAPSHOT), walks
// the source folder into the source table (OP_SCAN_SOURCE) and compares the
// two (OP_COMPARE); afterwards the worker holds both tables, the copy and
// delete lists and the comparison's warnings.
//
// Returns EXIT_DONE, or the exit code after one message on stderr naming
// the file or folder and the reason: EXIT_PROBLEMS when the snapshot cannot
// be opened or read or the source folder cannot be listed, EXIT_REFUSED when
// the snapshot is damaged or cut short (a comparison with it would list
// wrong copies and deletions; see ReportLoad), EXIT_INTERRUPTED after a stop
// signal. A table that comes out empty is no failure (the comparison then
// changes nothing); a note on stderr says so.

#include <optional>

#include "worker/Worker.h"

// `sourceFolder` empty: the snapshot's root (CWorker::GetSnapshotPath).
int RunComparePipeline(CWorker& worker, const CString& snapshotFile, const std::optional<CString>& sourceFolder);
