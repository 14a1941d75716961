#pragma once
// The check points and reports of the running job (see engine/Job.h).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/Reports.h"
#include "engine/platform/CString.h"
#include "engine/platform/ReportTarget.h"

// The stop and pause state of the running job, and where it reports. The
// other side asks for a stop or a pause; the job looks at them at its check
// points.
class CJobControl {
public:
    // Renews the state for a job that reports to `target`.
    void Begin(IReportTarget* target);

    // The other side.
    void RequestStop();  // lifts a pause first
    // Only the stop flag, lock-free, for a signal handler: a paused job
    // stays paused until its pause is lifted.
    void RequestStopFromSignal() { m_bStop.store(true); }
    void SetPaused(bool paused);
    bool IsPaused() const { return m_bPaused.load(); }
    bool IsStopRequested() const { return m_bStop.load(); }

    // The job. The check point of a job: holds still while paused, then
    // tells whether a stop was asked (read afresh every time).
    bool StopRequested();
    // The check point of jobs that run to their end: holds still while paused.
    void HoldWhilePaused();
    void Post(uint32_t message, intptr_t wParam, intptr_t lParam);
    void PostFile(const CString& path);

private:
    IReportTarget* m_pTarget = nullptr;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bPaused{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;
};
