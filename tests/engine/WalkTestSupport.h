#pragma once
// Helpers of the walk tests: tables by path, a clock under which every
// paced report is due, and a target that acts on the worker from inside a
// report.

#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "engine/platform/Ticks.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"
#include "worker/Worker.h"

inline std::map<std::string, const CAttributes*> ByPath(const TempTree& tree, const CItemTable& table)
{
    std::map<std::string, const CAttributes*> entries;
    for (const CAttributes& item : table)
        entries[item.GetPath().ToFileName().substr(tree.Root().size() + 1)] = &item;
    return entries;
}

// Every tick is a second later: every paced report is due.
inline std::atomic<uint32_t> g_ticks{0};
inline uint32_t FastTicks() { return g_ticks += 1000; }

class FastClock {
public:
    FastClock() { SetTickSourceForTests(FastTicks); }
    ~FastClock() { SetTickSourceForTests(nullptr); }
};

// Acts once from inside the first report that matches, on the worker's
// thread: the job is at a known point when that happens.
class ActingTarget final : public IReportTarget {
public:
    ActingTarget(uint32_t message, intptr_t wParam, std::function<void()> action)
        : m_message(message), m_wParam(wParam), m_action(std::move(action)) {}
    // Pauses the job, or asks it to stop.
    ActingTarget(CWorker& worker, uint32_t message, intptr_t wParam, bool pause)
        : ActingTarget(message, wParam, [&worker, pause] { pause ? worker.SetPaused(true) : worker.RequestStop(); }) {}
    void Post(WorkerReport report) override
    {
        if (!m_bDone && report.message == m_message && report.wParam == m_wParam) {
            m_bDone = true;
            m_action();
        }
        m_recorder.Post(std::move(report));
    }
    CRecordingTarget m_recorder;

private:
    const uint32_t m_message;
    const intptr_t m_wParam;
    const std::function<void()> m_action;
    bool m_bDone = false;
};
