#pragma once
// The models behind the window's three result views, over one worker: the
// source tree, the snapshot tree and the changes list. The fills rebuild a
// view from the worker after a job's final report; BeforeJob lets a tree
// go of the table that the job is about to rewrite or mark, so that no
// paint reads a table while the job's thread writes it. That tree stays
// empty until its fill after the job.

#include "ui/views/ChangesListModel.h"
#include "ui/views/ItemTreeModel.h"

class CWorker;

class CResultModels {
public:
    explicit CResultModels(const CWorker& worker) : m_worker(worker) {}

    void FillSourceTree();
    void FillSnapshotTree();
    void FillChangesList();
    // Call before CWorker::Start(op, ...).
    void BeforeJob(int op);
    void SetIcons(const QList<QIcon>& icons);

    CItemTreeModel m_SourceTree;
    CItemTreeModel m_SnapshotTree;
    CChangesListModel m_ChangesList;

private:
    const CWorker& m_worker;
};
