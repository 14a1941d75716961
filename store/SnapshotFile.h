#pragma once
// The two jobs of the snapshot file (.fsi, layout and damage rules in
// store/SnapshotFormat.h). Both run on the worker's thread and end with
// WM_WORKER_COUNT -1; `job` must remain live while one runs.

#include "engine/Job.h"

// OP_LOAD_SNAPSHOT: reads the file at the job's path into the snapshot table.
// Reads: the path.
// Writes: m_SnapshotItems and m_Snapshot (emptied first once the file is
//   open), m_SnapshotFile (how the load ended), m_strSnapshotFile (the path),
//   the modes of its POSIX sidecar into the table; empties m_Kept, which
//   named entries of the table it replaces.
// Reports: WM_WORKER_PROGRESS 0, then paced WM_WORKER_COUNT (records) and
//   WM_WORKER_PROGRESS (thousandths), all REPORT_LOAD.
// Control: holds while paused; runs to its end, a stop does not cut it.
class CSnapshotLoad {
public:
    explicit CSnapshotLoad(const JobContext& job) : m_job(job) {}
    // True when the whole file was read and is not damaged.
    bool Run();

private:
    const JobContext m_job;
};

// OP_SAVE_SOURCE (`snapshot` false) and OP_SAVE_SNAPSHOT (true): writes a
// table with its summary to the file at the job's path, under a temporary
// name first, and puts it in place only when it is whole.
// Reads: the path, the table and summary, m_bChecksums and m_nDigestThreads;
//   for the source, m_Kept with the snapshot table (the target's excluded
//   entries stay in the file).
// Writes: the missing digests of the table's files (with m_bChecksums),
//   m_SnapshotFile (how the save ended), the file and its POSIX sidecar.
// Reports: WM_WORKER_PROGRESS 0, then paced WM_WORKER_COUNT (records) and
//   WM_WORKER_PROGRESS (thousandths), all REPORT_SAVE.
// Control: holds while paused; a stop ends it between records and leaves
//   the file under its name as it was (m_bStopped, m_nError ECANCELED).
class CSnapshotSave {
public:
    CSnapshotSave(const JobContext& job, bool snapshot) : m_job(job), m_bSnapshot(snapshot) {}
    // True when the file was written and put in place.
    bool Run();

private:
    const JobContext m_job;
    const bool m_bSnapshot;
};
