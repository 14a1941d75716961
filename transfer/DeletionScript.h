#pragma once
// The deletion scripts of a transfer, written by the copy job at its end
// (transfer/CopyJob.h) into the transfer folder: RemoveFiles.bat always,
// RemoveFiles.sh too for a POSIX target. They remove what vanished from the
// source, put the entries that changed kind and those under transfer names
// in place, make the empty folders the transfer brings and set the modes
// that alone changed.
//
// Reads: the path (the transfer folder), m_DeleteList with m_SnapshotItems
//   and m_Snapshot, m_SourceItems with m_Source (their marks),
//   m_bTransferComplete, m_TransferNames, m_EmptyFolders.
// Writes: both script files, and a line in m_Errors for each entry that a
//   script cannot name, for deletions held back (an incomplete transfer)
//   and for a script that could not be written.
// Reports: none; it runs inside the copy job.
// `job` must remain live while it runs.

#include "engine/Job.h"

class CDeletionScripts {
public:
    explicit CDeletionScripts(const JobContext& job) : m_job(job) {}
    void Write();

private:
    const JobContext m_job;
};
