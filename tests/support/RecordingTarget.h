#pragma once
// A report target that records every report, for tests that check what a
// job posted and in which order.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/platform/ReportTarget.h"
#include "worker/Worker.h"

class CRecordingTarget final : public IReportTarget {
public:
    void Post(WorkerReport report) override;

    // Waits until a report matches; false on time-out.
    bool WaitFor(uint32_t message, intptr_t wParam, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Waits for the final WM_WORKER_COUNT -1.
    bool WaitForFinal(std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        return WaitFor(WM_WORKER_COUNT, -1, timeout);
    }
    std::vector<WorkerReport> Reports() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::vector<WorkerReport> m_reports;
};

// Runs a job to its end on the worker's thread and returns what it posted.
std::vector<WorkerReport> RunJob(CWorker& worker, int op, const CString& path);

// The reports of one message kind, as (wParam, lParam) pairs.
std::vector<std::pair<intptr_t, intptr_t>> Values(const std::vector<WorkerReport>& reports, uint32_t message);
