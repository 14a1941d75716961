// The main window's handling of the reports of its jobs: the running counts,
// the progress, and the stage that a finished job leaves the window in.

#include "ui/TarvikDlg.h"

namespace {

// The stage a job of this report kind ends in; -1 for none.
int CompletionStage(intptr_t kind)
{
    switch (kind) {
    case REPORT_LOAD: return STAGE_FILE_OPENED;
    case REPORT_SCAN_SNAPSHOT: return STAGE_SNAPSHOT_CREATED;
    case REPORT_SCAN_SOURCE: return STAGE_SCAN_DONE;
    case REPORT_COMPARE: return STAGE_COMPARE_DONE;
    default: return -1;
    }
}

}  // namespace

void CTarvikDlg::OnWorkerCount(const WorkerReport& report)
{
    const intptr_t kind = report.lParam;
    if (report.wParam >= 0) {
        UpdateData(true);  // keeps what the user changed meanwhile (the check box)
        if (kind == REPORT_LOAD || kind == REPORT_SCAN_SNAPSHOT)
            m_nSnapshotObjects = static_cast<int>(report.wParam);
        else if (kind == REPORT_SCAN_SOURCE)
            m_nSourceObjects = static_cast<int>(report.wParam);
        UpdateData(false);
        return;
    }
    ShowProgressControls(false);
    m_nSnapshotObjects = m_Worker.GetCount(0);
    m_nSourceObjects = m_Worker.GetCount(3);
    UpdateData(false);
    if (const int stage = CompletionStage(kind); stage >= 0)
        SetStage(stage);
}

void CTarvikDlg::OnWorkerProgress(const WorkerReport& report)
{
    if (report.wParam == 0)
        ShowProgressControls(true);
    m_Progress->setValue(static_cast<int>(report.wParam));
}
