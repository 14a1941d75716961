/*
 * Returns the first reason that keeps the snapshot from following a copy, so an interrupted copy
 * with errors reports Interrupted.
 */
#include "store/SnapshotUpdateRule.h"

SnapshotUpdateBlock FindSnapshotUpdateBlock(const CWorker& worker, const CopyFacts& facts)
{
    if (facts.interrupted)
        return SnapshotUpdateBlock::Interrupted;
    if (!worker.m_Errors.IsEmpty() || !worker.m_bTransferComplete)
        return SnapshotUpdateBlock::CopyErrors;
    if (!worker.m_Warnings.IsEmpty())
        return SnapshotUpdateBlock::CompareWarnings;
    if (facts.deletions > 0 && !facts.deleteScript)
        return SnapshotUpdateBlock::DeletionsWithoutScript;
    if (facts.mostDeleted)
        return SnapshotUpdateBlock::MostDeleted;
    // Nothing copied but 3 deletions carried by the script falls through to None.
    if (worker.GetCount(9) == 0 && facts.deletions == 0)
        return SnapshotUpdateBlock::NothingChanged;
    return SnapshotUpdateBlock::None;
}
