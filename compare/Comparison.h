#pragma once
// OP_COMPARE, the comparison: pairs the source table with the snapshot
// table folder by folder and name by name, lists new and changed source
// files in m_CopyList and vanished snapshot entries in m_DeleteList, both
// depth first, and moves digests into the source table so that an unchanged
// file keeps the snapshot's digest when the source table is saved as the
// next snapshot.
//
// A file whose content and times are unchanged but whose mode changed (the
// snapshot knows modes from its sidecar) is listed as a mode change.
//
// A pair of one name whose kinds differ (file, folder, link) is an entry
// that vanished and a new one: the target must lose the old entry before
// the new one can take its place. Special entries (FIFOs, sockets, devices)
// are never copied and never taken for vanished, and neither is what the
// source walk could not see: the warnings name each such folder and entry.
//
// A snapshot entry that the source walk's rules exclude (engine/Exclusions.h)
// is neither compared nor taken for vanished: it stays on the target, and
// m_Kept names it for the snapshot update (compare/TargetExclusions.h).
// With m_bMoves, vanished files found again elsewhere travel as moves
// (compare/Moves.h), taken out of both lists into m_Moves.
//
// Reads: m_SourceItems with m_Source (its failures and exclusions too),
//   m_SnapshotItems with m_Snapshot, m_CompareOptions and m_nDigestThreads.
// Writes: m_CopyList, m_DeleteList, m_Moves, m_Kept and m_Warnings (each
//   emptied first), m_Snapshot.m_nExcluded, the marks m_bChanged and
//   m_bVanished and the digests of both tables' entries.
// Reports: WM_WORKER_COUNT -1 with REPORT_COMPARE when it has finished.
// Control: holds while paused; it runs to its end, a stop does not cut it.
// `job` must remain live while it runs.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Job.h"

class CDigestBatch;
struct DecisionRules;

class CComparison {
public:
    explicit CComparison(const JobContext& job) : m_state(job.state), m_options(job.options), m_control(job.control) {}

    void Run();

    // The two walks, each recursing into the folders of a pair, and the
    // listing of a new folder's files. Run begins each walk; called on their
    // own they need BeginWalk first (the marks, by snapshot entry for
    // FindChanges, by source entry for FindVanished) and do nothing without.
    void BeginWalk(bool bySnapshot);
    void FindChanges(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent);
    void AddNewFolder(int folder);
    void FindVanished(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent);

private:
    struct PendingFile;

    void ListNewFile(int source, int32_t mark);
    void ListKindChange(int source);
    void SettlePending(CDigestBatch& digests, const std::vector<PendingFile>& pending, const DecisionRules& rules);

    WorkerState& m_state;
    const WorkerOptions& m_options;
    CJobControl& m_control;
    // While Run runs: the sizes of both tables, and one mark a partner per
    // entry of the table the walk looks up.
    int m_nSourceCount = 0;
    int m_nSnapshotCount = 0;
    std::unique_ptr<uint8_t[]> m_pMarks;
};
