#pragma once
// Where a job's reports go: the window of a job, the command line, a test.
// Post is thread-safe and never waits for the receiver; the receiver handles
// reports on its own thread in the order they were posted.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "engine/platform/CString.h"

inline constexpr uint32_t WM_USER = 0x0400;

struct WorkerReport {
    uint32_t message = 0;
    intptr_t wParam = 0;
    intptr_t lParam = 0;
    CString text;  // the report's own copy of a path (WM_WORKER_FILE)
};

class IReportTarget {
public:
    virtual void Post(WorkerReport report) = 0;

protected:
    ~IReportTarget() = default;
};

// A target that queues reports for a thread that waits for them.
class CReportQueue final : public IReportTarget {
public:
    void Post(WorkerReport report) override;
    // False when nothing came within the timeout.
    bool WaitNext(WorkerReport& report, std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<WorkerReport> m_reports;
};
