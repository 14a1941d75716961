/*
 * Saves the source table under the name from SnapshotUpdateName and installs it only once that
 * save has succeeded, so a failed or stopped save does not touch the old snapshot.
 */
#include "cli/SnapshotUpdateStep.h"

#include "cli/CliOutput.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"
#include "store/SnapshotNames.h"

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
