/*
 * Runs the worker's jobs one after another on a separate thread. Start records the job's code,
 * path and options, and the new thread enters Run, which hands them with the shared state to
 * RunWorkerJob to pick the job class. Tables left by one job stay in m_state for the next, and the
 * getters read them there without a lock.
 */
#include "worker/Worker.h"

#include <algorithm>

#include "compare/Comparison.h"
#include "compare/FolderScanner.h"
#include "engine/RootPath.h"
#include "store/SnapshotFile.h"
#include "transfer/CopyJob.h"

CWorker::~CWorker()
{
    // The stop request must precede the join, or destruction would last as long as the job.
    if (m_pThread) {
        RequestStop();
        m_pThread->Join();
    }
}

void CWorker::Start(int op, IReportTarget* target, const CString& path)
{
    if (m_pThread)
        m_pThread->Join();  // the last job has posted its final report; let its thread go
    m_pThread.reset();
    m_nOp = op;
    m_strPath = TrimTrailingBackslashes(path);
    m_jobOptions = m_options;
    m_control.Begin(target);
    // Stored before it runs, so that the job can never end before its owner knows it.
    m_pThread = std::make_unique<CJobThread>([this] { Run(); });
    // Run reads the code, path and options on the new thread without a lock, so they must all be
    // set before this line.
    m_pThread->Resume();
}

void RunWorkerJob(int op, const JobContext& job)
{
    switch (op) {
    case OP_LOAD_SNAPSHOT:
        CSnapshotLoad(job).Run();
        break;
    case OP_SCAN_SNAPSHOT:
        // Cleared before the scan, so the state names no snapshot file even if the scan ends
        // early.
        job.state.m_strSnapshotFile.Empty();
        CFolderScan(job, true).Run();
        break;
    case OP_SCAN_SOURCE:
        CFolderScan(job, false).Run();
        break;
    case OP_COMPARE:
        CComparison(job).Run();
        break;
    case OP_SAVE_SOURCE:
        CSnapshotSave(job, false).Run();
        break;
    case OP_SAVE_SNAPSHOT:
        CSnapshotSave(job, true).Run();
        break;
    case OP_COPY:
        CCopyJob(job).Run();
        break;
    default:
        break;  // no such job: the thread ends without a report
    }
}

void CWorker::Run() { RunWorkerJob(m_nOp, {m_state, m_jobOptions, m_strPath, m_control}); }

int CWorker::GetCount(int selector) const
{
    const WorkerState& s = m_state;
    switch (selector) {
    case 0:
        return s.m_Snapshot.m_nFolders + s.m_Snapshot.m_nFiles;
    case 1:
        return s.m_Snapshot.m_nFolders;
    case 2:
        return s.m_Snapshot.m_nFiles;
    case 3:
        return s.m_Source.m_nFolders + s.m_Source.m_nFiles;
    case 4:
        return s.m_Source.m_nFolders;
    case 5:
        return s.m_Source.m_nFiles;
    case 6:
        return s.m_CopyList.GetSize();
    case 7:
        return s.m_DeleteList.GetSize();
    case 8:
        // Counts snapshot files without a digest, walking the whole table on each call.
        return static_cast<int>(std::count_if(s.m_SnapshotItems.begin(), s.m_SnapshotItems.end(),
                                              [](const CAttributes& item) { return !item.IsFolder() && !item.HasDigest(); }));
    case 9:
        return s.m_nCopied;
    default:
        return 0;
    }
}

// The copy list holds indexes into the source items: if entry 0 is 7, k = 0 gives the path of
// source item 7. k must be below GetCount(6).
CString CWorker::GetCopyPath(int k) const { return m_state.m_SourceItems[m_state.m_CopyList[k]].GetPath(); }

CString CWorker::GetDeletePath(int k) const { return m_state.m_SnapshotItems[m_state.m_DeleteList[k]].GetPath(); }

void CWorker::WaitForEnd()
{
    // Null until the first Start. No stop is requested, so this waits for the job's own end.
    if (m_pThread)
        m_pThread->Join();
}
