#pragma once
// The report target of a window: Post (any thread) queues the report and
// posts a custom event to the window; the window takes the reports on its
// own thread, one per event, in the order they were posted. The queue is
// ours, under our own lock, so that the hand-over is plain to the thread
// sanitizer; the event only wakes the window and is never read.

#include <QEvent>
#include <QObject>
#include <deque>
#include <mutex>

#include "engine/platform/ReportTarget.h"

class CWindowReportTarget final : public IReportTarget {
public:
    // `window` must outlive every job that reports here.
    explicit CWindowReportTarget(QObject* window) : m_pWindow(window) {}

    void Post(WorkerReport report) override;
    // The oldest report not yet taken; false when none is left.
    bool TakeNext(WorkerReport& report);

private:
    QObject* const m_pWindow;
    std::mutex m_mutex;
    std::deque<WorkerReport> m_reports;
};
