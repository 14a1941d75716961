/*
 * Passes stop and pause requests to a running job and its reports to a target. Begin resets both
 * flags without taking the mutex, so it belongs before the job runs. The job then meets requests
 * in StopRequested or HoldWhilePaused.
 */
#include "engine/JobControl.h"

void CJobControl::Begin(IReportTarget* target)
{
    m_pTarget = target;
    m_bStop = false;
    m_bPaused = false;
}

void CJobControl::RequestStop()
{
    {
        const std::lock_guard lock(m_pauseMutex);
        m_bPaused = false;
        m_bStop = true;
    }
    m_pauseChanged.notify_all();
}

void CJobControl::SetPaused(bool paused)
{
    {
        // Under the mutex, the change cannot fall between the waiter's test and its sleep, where
        // the notify would be lost.
        const std::lock_guard lock(m_pauseMutex);
        m_bPaused = paused;
    }
    m_pauseChanged.notify_all();
}

void CJobControl::HoldWhilePaused()
{
    if (!m_bPaused.load(std::memory_order_acquire))
        return;
    std::unique_lock lock(m_pauseMutex);
    m_pauseChanged.wait(lock, [this] { return !m_bPaused.load() || m_bStop.load(); });
}

bool CJobControl::StopRequested()
{
    HoldWhilePaused();
    return m_bStop.load(std::memory_order_acquire);
}

void CJobControl::Post(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    if (m_pTarget)
        m_pTarget->Post({message, wParam, lParam, {}});
}

void CJobControl::PostFile(const CString& path)
{
    if (m_pTarget)
        m_pTarget->Post({WM_WORKER_FILE, REPORT_COPY, 0, path});
}
