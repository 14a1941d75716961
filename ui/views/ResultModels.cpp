#include "ui/views/ResultModels.h"

#include "engine/Reports.h"
#include "worker/Worker.h"

void CResultModels::FillSourceTree() { m_SourceTree.SetTable(&m_worker.State().m_SourceItems); }

void CResultModels::FillSnapshotTree() { m_SnapshotTree.SetTable(&m_worker.State().m_SnapshotItems); }

void CResultModels::FillChangesList() { m_ChangesList.Fill(m_worker); }

void CResultModels::StartJob(int op, IReportTarget* target, const CString& path)
{
    BeforeJob(op);
    m_worker.Start(op, target, path);
}

void CResultModels::BeforeJob(int op)
{
    // Loads and walks rebuild their table; the comparison marks both. The
    // saves and the copy only read what the trees read.
    const bool snapshot = op == OP_LOAD_SNAPSHOT || op == OP_SCAN_SNAPSHOT || op == OP_COMPARE;
    const bool source = op == OP_SCAN_SOURCE || op == OP_COMPARE;
    if (snapshot)
        m_SnapshotTree.SetTable(nullptr);
    if (source)
        m_SourceTree.SetTable(nullptr);
}

void CResultModels::SetIcons(const QList<QIcon>& icons)
{
    m_SourceTree.SetIcons(icons);
    m_SnapshotTree.SetIcons(icons);
    m_ChangesList.SetIcons(icons);
}
