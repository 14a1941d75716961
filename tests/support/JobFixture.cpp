/*
 * Runs one job on the fixture's tables: the control gets the report target before the job and null
 * after it, since the recording target is a local that dies on return.
 */
#include "tests/support/JobFixture.h"

#include "engine/RootPath.h"
#include "worker/Worker.h"

void RunJob(JobFixture& fixture, int op, const CString& path, IReportTarget& target)
{
    fixture.path = TrimTrailingBackslashes(path);
    fixture.control.Begin(&target);
    RunWorkerJob(op, fixture.Context());
    fixture.control.Begin(nullptr);
}

std::vector<WorkerReport> RunJob(JobFixture& fixture, int op, const CString& path)
{
    CRecordingTarget target;
    RunJob(fixture, op, path, target);
    return target.Reports();
}
