#include "cli/SnapshotUpdateStep.h"

#include "cli/CliOutput.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"

std::string WhyNoUpdate(const CWorker& worker, const CopyFacts& facts)
{
    if (facts.interrupted)
        return "the copy was interrupted";
    if (!worker.m_Errors.IsEmpty() || !worker.m_bTransferComplete)
        return "the copy had error lines";
    if (!worker.m_Warnings.IsEmpty())
        return "the comparison had warnings";
    if (facts.deletions > 0 && !facts.deleteScript)
        return "deletions are pending and no deletion script was written (--no-delete-script)";
    if (facts.mostDeleted)
        return "it would delete more than half of the snapshot's entries";
    if (worker.GetCount(9) == 0 && facts.deletions == 0)
        return "nothing was copied or deleted";
    return {};
}

bool UpdateSnapshot(CWorker& worker, const CString& snapshot)
{
    const CString update = SnapshotUpdateName(snapshot);
    CJobRunner(worker).Run(OP_SAVE_SOURCE, update);
    if (!ReportSave(worker, update))
        return false;
    if (const int error = InstallSnapshotUpdate(snapshot)) {
        PrintFileError("cannot put the updated snapshot in place; left as it was:", snapshot, error);
        return false;
    }
    return true;
}
