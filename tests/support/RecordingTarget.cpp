/*
 * Keeps posted reports in order under a mutex, so a job's thread can post while a test waits or
 * reads. Post() wakes the waiters in WaitFor(), and Reports() hands out a copy that later posts do
 * not change.
 */
#include "tests/support/RecordingTarget.h"

#include <algorithm>

void CRecordingTarget::Post(WorkerReport report)
{
    {
        const std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
    }
    // Notified after the lock is released, so a woken waiter need not block on it.
    m_posted.notify_all();
}

bool CRecordingTarget::WaitFor(uint32_t message, intptr_t wParam, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The predicate searches all reports recorded so far, so one posted before the call matches at
    // once.
    return m_posted.wait_for(lock, timeout, [&] {
        return std::any_of(m_reports.begin(), m_reports.end(),
                           [&](const WorkerReport& r) { return r.message == message && r.wParam == wParam; });
    });
}

std::vector<WorkerReport> CRecordingTarget::Reports() const
{
    const std::lock_guard lock(m_mutex);
    return m_reports;
}

void CRecordingTarget::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_reports.clear();
}

std::vector<WorkerReport> RunJob(CWorker& worker, int op, const CString& path)
{
    CRecordingTarget target;
    worker.Start(op, &target, path);
    worker.WaitForEnd();
    return target.Reports();
}

std::vector<std::pair<intptr_t, intptr_t>> Values(const std::vector<WorkerReport>& reports, uint32_t message)
{
    std::vector<std::pair<intptr_t, intptr_t>> values;
    for (const WorkerReport& report : reports) {
        if (report.message == message)
            values.emplace_back(report.wParam, report.lParam);
    }
    return values;
}
