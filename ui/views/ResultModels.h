#pragma once
// The models behind the window's three result views, over one worker: the
// source tree, the snapshot tree and the changes list. The fills rebuild a
// view from the worker after a job's final report. Every job a window runs
// on the worker starts through StartJob, which first lets a tree go of the
// table that the job is about to rewrite or mark, so that no paint reads a
// table while the job's thread writes it. That tree stays empty until its
// fill after the job.

#include "ui/views/ChangesListModel.h"
#include "ui/views/ItemTreeModel.h"

class CWorker;
class IReportTarget;

class CResultModels {
public:
    explicit CResultModels(CWorker& worker) : m_worker(worker) {}

    void FillSourceTree();
    void FillSnapshotTree();
    void FillChangesList();
    // CWorker::Start, once the trees have let go of what job `op` writes.
    void StartJob(int op, IReportTarget* target, const CString& path);
    void SetIcons(const QList<QIcon>& icons);

    CItemTreeModel m_SourceTree;
    CItemTreeModel m_SnapshotTree;
    CChangesListModel m_ChangesList;

private:
    void BeforeJob(int op);

    CWorker& m_worker;
};
