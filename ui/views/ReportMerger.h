#pragma once
// A job's reports on their way to the window's thread. Post (the job's
// thread) queues a report and calls `wake` when the queue was empty; the
// window then takes everything queued in one go, so a window that falls
// behind has one wake-up to handle instead of one event per report.
//
// While reports wait, a running count or a progress report takes the place
// of the one queued just before it when that is of the same message and
// kind: the window sees fewer values, still in order, and always the
// latest. Never merged: a final report (count -1), a file report, and a
// progress report of 0 (it shows the progress controls).

#include <functional>
#include <mutex>
#include <vector>

#include "engine/platform/ReportTarget.h"

class CReportMerger final : public IReportTarget {
public:
    // `wake` runs on the posting thread, outside the queue's lock.
    explicit CReportMerger(std::function<void()> wake);

    void Post(WorkerReport report) override;
    // Everything queued, oldest first; the queue is left empty.
    std::vector<WorkerReport> TakeAll();

private:
    static bool TakesPlaceOf(const WorkerReport& next, const WorkerReport& queued);

    std::function<void()> m_wake;
    std::mutex m_mutex;
    std::vector<WorkerReport> m_queue;
};
