#include "cli/SnapshotUpdateStep.h"

#include "cli/CliOutput.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"

std::string WhyNoUpdate(const CWorker& worker, const CopyFacts& facts)
{
    switch (FindSnapshotUpdateBlock(worker, facts)) {
    case SnapshotUpdateBlock::None: return {};
    case SnapshotUpdateBlock::Interrupted: return "the copy was interrupted";
    case SnapshotUpdateBlock::CopyErrors: return "the copy had error lines";
    case SnapshotUpdateBlock::CompareWarnings: return "the comparison had warnings";
    case SnapshotUpdateBlock::DeletionsWithoutScript:
        return "deletions are pending and no deletion script was written (--no-delete-script)";
    case SnapshotUpdateBlock::MostDeleted: return "it would delete more than half of the snapshot's entries";
    case SnapshotUpdateBlock::NothingChanged: return "nothing was copied or deleted";
    }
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
