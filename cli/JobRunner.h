#pragma once
// Runs one job of the worker with the command line as its report target and
// waits for the job's final report. On a terminal, the running count and the
// progress in thousandths are shown as a one-line bar on stderr.

#include "engine/Worker.h"

class CJobRunner {
public:
    explicit CJobRunner(CWorker& worker);
    // Starts `op` with `path` and returns once the job's thread has ended.
    void Run(int op, const CString& path);

private:
    void Show(const WorkerReport& report);
    void ClearBar();

    CWorker& m_worker;
    CReportQueue m_reports;
    const bool m_bShowProgress;
    long long m_nCount = -1;
    int m_nProgress = -1;
};
