#pragma once
// Runs one job of the worker with the command line as its report target and
// waits for the job's final report, showing its progress on a terminal. A
// stop signal that comes while the job runs, or came before it, asks the job
// to stop.

#include <cstdint>

#include "cli/ProgressBar.h"
#include "worker/Worker.h"

class CJobRunner {
public:
    explicit CJobRunner(CWorker& worker) : m_worker(worker) {}
    // Starts `op` with `path` and returns once the job's thread has ended.
    // `bytesToCopy`: the total the copy's progress bar counts toward.
    void Run(int op, const CString& path, uint64_t bytesToCopy = 0);

private:
    CWorker& m_worker;
    CReportQueue m_reports;
    CProgressBar m_bar;
};
