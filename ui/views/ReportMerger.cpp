/*
 * Post and TakeAll share the queue under one mutex, and Post calls the wake-up only on the change
 * from empty to filled. One TakeAll may therefore answer many posts.
 */
#include "ui/views/ReportMerger.h"

#include "engine/Reports.h"

CReportMerger::CReportMerger(std::function<void()> wake) : m_wake(std::move(wake)) {}

bool CReportMerger::TakesPlaceOf(const WorkerReport& next, const WorkerReport& queued)
{
    if (next.message != queued.message || next.lParam != queued.lParam)
        return false;
    // Both counts must be non-negative, so a queued 40 gives way to 50, but neither gives way to
    // -1.
    if (next.message == WM_WORKER_COUNT)
        return next.wParam >= 0 && queued.wParam >= 0;
    return next.message == WM_WORKER_PROGRESS && queued.wParam != 0;
}

void CReportMerger::Post(WorkerReport report)
{
    bool wasEmpty = false;
    {
        const std::lock_guard lock(m_mutex);
        wasEmpty = m_queue.empty();
        if (!wasEmpty && TakesPlaceOf(report, m_queue.back()))
            m_queue.back() = std::move(report);
        else
            m_queue.push_back(std::move(report));
    }
    // Called after the lock is released: a `wake` that went straight to TakeAll would otherwise
    // block on the mutex this thread holds.
    if (wasEmpty && m_wake)
        m_wake();
}

std::vector<WorkerReport> CReportMerger::TakeAll()
{
    std::vector<WorkerReport> taken;
    const std::lock_guard lock(m_mutex);
    taken.swap(m_queue);
    return taken;
}
