#pragma once
// What a worker hands a job, held by a test: tables built or changed by
// hand, a job run on them on the test's own thread, and its results read
// back.

#include <vector>

#include "engine/Job.h"
#include "engine/platform/CString.h"
#include "engine/platform/ReportTarget.h"
#include "tests/support/RecordingTarget.h"

struct JobFixture {
    WorkerState state;
    WorkerOptions options;
    CString path;
    CJobControl control;

    JobContext Context() { return {state, options, path, control}; }
    JobResults Results() const { return {state, options, path}; }

    // Runs Job(Context(), args...) to its end and returns what it posted.
    template <class Job, class... Args>
    std::vector<WorkerReport> Run(Args... args);
};

// Runs job `op` on `path` (trailing separators removed) as the worker would,
// reporting to `target`.
void RunJob(JobFixture& fixture, int op, const CString& path, IReportTarget& target);
// The same, returning what it posted.
std::vector<WorkerReport> RunJob(JobFixture& fixture, int op, const CString& path);

template <class Job, class... Args>
std::vector<WorkerReport> JobFixture::Run(Args... args)
{
    CRecordingTarget target;
    control.Begin(&target);
    Job(Context(), args...).Run();
    control.Begin(nullptr);
    return target.Reports();
}
