#include "cli/JobRunner.h"

#include <cstdio>
#include <string>

#include "engine/platform/Console.h"

namespace {
constexpr int kBarWidth = 30;
}

CJobRunner::CJobRunner(CWorker& worker) : m_worker(worker), m_bShowProgress(StandardErrorIsTerminal()) {}

void CJobRunner::Run(int op, const CString& path)
{
    m_worker.Start(op, &m_reports, path);
    WorkerReport report;
    for (;;) {
        if (m_reports.WaitNext(report, std::chrono::milliseconds(100))) {
            if (report.message == WM_WORKER_COUNT && report.wParam == -1)
                break;
            Show(report);
        } else if (!m_worker.IsRunning()) {
            break;  // a job code without a job ends without a report
        }
    }
    m_worker.WaitForEnd();
    ClearBar();
}

void CJobRunner::Show(const WorkerReport& report)
{
    if (!m_bShowProgress)
        return;
    if (report.message == WM_WORKER_COUNT)
        m_nCount = report.wParam;
    else if (report.message == WM_WORKER_PROGRESS)
        m_nProgress = static_cast<int>(report.wParam);
    else
        return;
    std::string line = "\r";
    if (m_nCount >= 0)
        line += std::to_string(m_nCount);
    if (m_nProgress >= 0) {
        const int filled = std::min(m_nProgress, 1000) * kBarWidth / 1000;
        line += " [" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] ";
        line += std::to_string(m_nProgress / 10) + "." + std::to_string(m_nProgress % 10) + "%";
    }
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
}

void CJobRunner::ClearBar()
{
    if (m_bShowProgress && (m_nCount >= 0 || m_nProgress >= 0))
        std::fputs("\r\033[K", stderr);
}
