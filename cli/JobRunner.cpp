/*
 * Starts a job on the worker, then passes its reports from the queue to the progress bar until the
 * final one arrives or the worker has stopped running.
 */
#include "cli/JobRunner.h"

#include "cli/StopSignals.h"

void CJobRunner::Run(int op, const CString& path, uint64_t bytesToCopy)
{
    m_bar.Begin(op, bytesToCopy);
    m_worker.Start(op, &m_reports, path);
    WatchForStop(&m_worker);
    WorkerReport report;
    for (;;) {
        if (m_reports.WaitNext(report, std::chrono::milliseconds(100))) {
            if (report.message == WM_WORKER_COUNT && report.wParam == -1)
                break;
            m_bar.Show(report);
        } else if (!m_worker.IsRunning()) {
            break;  // a job code without a job ends without a report
        }
    }
    m_worker.WaitForEnd();
    // Comes after the wait, so a stop signal can still reach the job until its thread has ended.
    WatchForStop(nullptr);
    m_bar.Clear();
}
