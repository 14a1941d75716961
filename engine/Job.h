#pragma once
// What a job of the worker is given and what it leaves. The worker
// (worker/Worker.h) owns one WorkerState and hands a job a JobContext when
// it starts it: from then until the job's final WM_WORKER_COUNT -1 the job
// alone writes the state, reads its own copy of the options and its path,
// and reports through the control. Everyone else reads the state through
// the worker's const accessors, after the final report.
//
// A job class takes `const JobContext&` in its constructor; what the context
// names must remain live while the job runs.

#include "engine/JobControl.h"
#include "engine/WorkerState.h"
#include "engine/platform/CString.h"

// What the last job left, for the code that reads its results: the state,
// the options it ran with and its path.
struct JobResults {
    const WorkerState& state;
    const WorkerOptions& options;
    const CString& path;
};

// What a job is given when it starts.
struct JobContext {
    WorkerState& state;             // the job alone writes it
    const WorkerOptions& options;   // the copy taken at the start
    const CString& path;            // the job's argument, trailing separators removed
    CJobControl& control;

    JobResults Results() const { return {state, options, path}; }
};

