#include "cli/SnapshotUpdateStep.h"

#include "cli/CliOutput.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"
#include "store/SnapshotNames.h"

std::string UpdateBlockText(UpdateBlock block)
{
    switch (block) {
    case UpdateBlock::None: return {};
    case UpdateBlock::Stopped: return "the copy was interrupted";
    case UpdateBlock::Errors: return "the copy had error lines";
    case UpdateBlock::Warnings: return "the comparison had warnings";
    case UpdateBlock::NoDeletionScript:
        return "deletions are pending and no deletion script was written (--no-delete-script)";
    case UpdateBlock::MostDeleted: return "it would delete more than half of the snapshot's entries";
    case UpdateBlock::NothingChanged: return "nothing was copied or deleted";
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
