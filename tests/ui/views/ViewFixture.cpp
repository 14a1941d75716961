#include "tests/ui/views/ViewFixture.h"

#include <stdexcept>

#include "engine/Reports.h"
#include "tests/support/RecordingTarget.h"

bool RunToEnd(CWorker& worker, int op, const CString& path)
{
    const std::vector<WorkerReport> reports = RunJob(worker, op, path);
    return !reports.empty() && reports.back().message == WM_WORKER_COUNT && reports.back().wParam == -1;
}

CComparedFolder::CComparedFolder(const Step& before, const Step& change)
{
    m_Worker.m_bChecksums = false;
    before(m_Tree);
    if (!RunToEnd(m_Worker, OP_SCAN_SNAPSHOT, m_Tree.RootText()))
        throw std::runtime_error("snapshot scan without a final report");
    change(m_Tree);
    if (!RunToEnd(m_Worker, OP_SCAN_SOURCE, m_Tree.RootText()) || !RunToEnd(m_Worker, OP_COMPARE, CString()))
        throw std::runtime_error("source scan or comparison without a final report");
}

QModelIndex FindChild(const QAbstractItemModel& model, const QModelIndex& parent, const QString& name)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        if (child.data().toString() == name)
            return child;
    }
    return QModelIndex();
}

QStringList ChildTexts(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts << model.index(row, 0, parent).data().toString();
    return texts;
}
