/*
 * Runs one job at a time on a thread of its own and gives access to its results. Start stores the
 * operation, target and path, then lets the thread enter Run, which picks the job by its code. The
 * job reports through Post and PostFile, and pauses or learns of a stop at its check points.
 * Requests reach it through two atomic flags, with a mutex and a condition variable to wake it
 * from a pause.
 */
#include "engine/Worker.h"

#include <algorithm>

CWorker::~CWorker()
{
    // The thread works on this object, so it must end before the members go. RequestStop also
    // wakes a paused job, which Join would otherwise wait for without end.
    if (m_pThread) {
        RequestStop();
        m_pThread->Join();
    }
}

CString TrimTrailingBackslashes(const CString& path)
{
    const std::u16string& text = path.Str();
    const size_t keep = text.find_last_not_of(PATH_SEPARATOR);
    return keep == std::u16string::npos ? CString() : CString(text.substr(0, keep + 1));
}

void CWorker::Start(int op, IReportTarget* target, const CString& path)
{
    // Join only waits and asks for no stop, so a job still running holds the caller here until it
    // ends.
    if (m_pThread)
        m_pThread->Join();  // the last job has posted its final report; let its thread go
    m_pThread.reset();
    // The job posts through this pointer, so the target must outlive the job.
    m_hWnd = target;
    m_nOp = op;
    m_strPath = TrimTrailingBackslashes(path);
    // Cleared only after the join: earlier, this could withdraw a stop that the last job had not
    // yet seen.
    m_bStop = false;
    m_bPaused = false;
    // Stored before it runs, so that the job can never end before its owner knows it.
    m_pThread = std::make_unique<CJobThread>([this] { ThreadProc(this); });
    m_pThread->Resume();
}

unsigned CWorker::ThreadProc(CWorker* worker)
{
    worker->Run();
    return 0;
}

void CWorker::Run()
{
    switch (m_nOp) {
    case OP_LOAD_SNAPSHOT:
        LoadSnapshot();
        break;
    case OP_SCAN_SNAPSHOT:
        // Emptied before the walk, or a table read from a folder would keep the file name of an
        // earlier load.
        m_strSnapshotFile.Empty();
        ScanFolder(true);
        break;
    case OP_SCAN_SOURCE:
        ScanFolder(false);
        break;
    case OP_COMPARE:
        Compare();
        break;
    case OP_SAVE_SOURCE:
        SaveTable(false);
        break;
    case OP_SAVE_SNAPSHOT:
        SaveTable(true);
        break;
    case OP_COPY:
        Copy();
        break;
    default:
        break;  // no such job: the thread ends without a report
    }
}

int CWorker::GetCount(int selector) const
{
    switch (selector) {
    case 0:
        return m_Snapshot.m_nFolders + m_Snapshot.m_nFiles;
    case 1:
        return m_Snapshot.m_nFolders;
    case 2:
        return m_Snapshot.m_nFiles;
    case 3:
        return m_Source.m_nFolders + m_Source.m_nFiles;
    case 4:
        return m_Source.m_nFolders;
    case 5:
        return m_Source.m_nFiles;
    case 6:
        return m_CopyList.GetSize();
    case 7:
        return m_DeleteList.GetSize();
    case 8:
        // Counts the snapshot files without a digest by going through the whole table on every
        // call, unlike the stored numbers above.
        return static_cast<int>(std::count_if(m_SnapshotItems.begin(), m_SnapshotItems.end(),
                                              [](const CAttributes& item) { return !item.IsFolder() && !item.HasDigest(); }));
    case 9:
        return m_nCopied;
    default:
        return 0;
    }
}

// The lists hold indexes, not paths: the copy list points into the source table, the delete list
// into the snapshot table. So k runs from 0 to one less than GetCount(6) here and GetCount(7)
// below.
CString CWorker::GetCopyPath(int k) const { return m_SourceItems[m_CopyList[k]].GetPath(); }

CString CWorker::GetDeletePath(int k) const { return m_SnapshotItems[m_DeleteList[k]].GetPath(); }

void CWorker::RequestStop()
{
    {
        const std::lock_guard lock(m_pauseMutex);
        m_bPaused = false;
        m_bStop = true;
    }
    m_pauseChanged.notify_all();
}

void CWorker::SetPaused(bool paused)
{
    {
        const std::lock_guard lock(m_pauseMutex);
        m_bPaused = paused;
    }
    m_pauseChanged.notify_all();
}

void CWorker::WaitForEnd()
{
    if (m_pThread)
        m_pThread->Join();
}

void CWorker::HoldWhilePaused()
{
    // An unpaused job leaves here without touching the mutex, which keeps frequent check points
    // cheap.
    if (!m_bPaused.load(std::memory_order_acquire))
        return;
    std::unique_lock lock(m_pauseMutex);
    // The condition is tested again after each wake, so a spurious one does not end the pause,
    // while a stop does.
    m_pauseChanged.wait(lock, [this] { return !m_bPaused.load() || m_bStop.load(); });
}

bool CWorker::StopRequested()
{
    // Waiting comes first, so that a stop asked for during the pause is seen by the read that
    // follows.
    HoldWhilePaused();
    return m_bStop.load(std::memory_order_acquire);
}

void CWorker::Post(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    if (m_hWnd)
        m_hWnd->Post({message, wParam, lParam, {}});
}

void CWorker::PostFile(const CString& path)
{
    if (m_hWnd)
        m_hWnd->Post({WM_WORKER_FILE, REPORT_COPY, 0, path});
}
