#pragma once
// The worker: runs one job at a time, named by its code (OP_LOAD_SNAPSHOT …
// OP_COPY), on a thread of its own, and keeps what the jobs share (the
// tables, lists and results, engine/WorkerState.h) for the life of the
// program. The jobs are classes of their floors (store/SnapshotFile.h,
// compare/FolderScanner.h, compare/Comparison.h, transfer/CopyJob.h); each
// header says what its job reads, writes and reports.
//
// From Start until the job's final WM_WORKER_COUNT -1 the job alone touches
// the state; the caller may set the options (the job runs on the copy taken
// at Start), ask for a pause or a stop, and read the state only after the
// final report. No job may be running when Start is called.

#include <memory>
#include <utility>

#include "engine/Job.h"
#include "engine/platform/CString.h"
#include "engine/platform/JobThread.h"
#include "engine/platform/ReportTarget.h"

// Runs job `op` (nothing for a code without a job) on the calling thread:
// the worker's thread, or a test's that holds the context itself.
void RunWorkerJob(int op, const JobContext& job);

class CWorker {
public:
    CWorker() = default;
    // A worker that begins with these tables and lists (a fixture's, or a
    // benchmark's built by hand); from then on only its jobs write them.
    explicit CWorker(WorkerState state) : m_state(std::move(state)) {}
    // Asks a running job to stop, lifts a pause and waits for the thread.
    ~CWorker();
    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;

    // Starts job `op` reporting to `target` with `path` (trailing separators
    // removed), on the options as they are now.
    void Start(int op, IReportTarget* target, const CString& path);

    // What the jobs read; set before Start.
    WorkerOptions& Options() { return m_options; }
    const WorkerOptions& Options() const { return m_options; }

    // What the jobs left; read after a job's final report.
    const WorkerState& State() const { return m_state; }
    // The state with the options and path of the last job.
    JobResults Results() const { return {m_state, m_jobOptions, m_strPath}; }
    int GetOp() const { return m_nOp; }
    const CString& GetPath() const { return m_strPath; }

    int GetCount(int selector) const;
    CString GetSnapshotPath() const { return m_state.m_Snapshot.m_strPath; }
    CString GetSourcePath() const { return m_state.m_Source.m_strPath; }
    CString GetCopyPath(int k) const;
    CString GetDeletePath(int k) const;

    // Control from the other side of the job.
    bool IsRunning() const { return m_pThread && !m_pThread->HasEnded(); }
    void RequestStop() { m_control.RequestStop(); }  // lifts a pause first
    // Lock-free, for a signal handler: sets only the stop request.
    void RequestStopFromSignal() { m_control.RequestStopFromSignal(); }
    void SetPaused(bool paused) { m_control.SetPaused(paused); }
    bool IsPaused() const { return m_control.IsPaused(); }
    bool IsStopRequested() const { return m_control.IsStopRequested(); }
    void WaitForEnd();  // joins the job's thread

private:
    void Run();

    WorkerState m_state;
    WorkerOptions m_options;
    WorkerOptions m_jobOptions;  // the running job's copy
    CString m_strPath;
    int m_nOp = 0;
    CJobControl m_control;
    std::unique_ptr<CJobThread> m_pThread;
};
