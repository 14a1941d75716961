/*
 * Passes reports between threads through a deque guarded by a mutex, first in, first out.
 */
#include "engine/platform/ReportTarget.h"

void CReportQueue::Post(WorkerReport report)
{
    {
        const std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
    }
    m_arrived.notify_one();
}

bool CReportQueue::WaitNext(WorkerReport& report, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The condition also covers reports queued before the wait began, and spurious wake-ups.
    if (!m_arrived.wait_for(lock, timeout, [this] { return !m_reports.empty(); }))
        return false;
    report = std::move(m_reports.front());
    m_reports.pop_front();
    return true;
}
