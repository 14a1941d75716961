// The commands of the main window that start and steer the jobs.

#include "ui/dialog/BrowseForFolder.h"
#include "ui/dialog/FileDialog.h"
#include "ui/windows/CommandLine.h"
#include "ui/windows/TarvikDlg.h"

namespace {

// What the bar says while a job runs; a scan's digests get their own name
// with their first progress report.
QString ProgressStageOf(int op)
{
    switch (op) {
    case OP_SCAN_SNAPSHOT:
    case OP_SCAN_SOURCE: return QStringLiteral("Просмотр");
    case OP_COMPARE: return QStringLiteral("Сравнение");
    case OP_LOAD_SNAPSHOT: return QStringLiteral("Загрузка снимка %p%");
    case OP_SAVE_SNAPSHOT:
    case OP_SAVE_SOURCE: return QStringLiteral("Сохранение снимка %p%");
    default: return QStringLiteral("%p%");
    }
}

}  // namespace

void CTarvikDlg::StartJob(int op, const CString& path)
{
    if (m_bEnding)
        return;
    ClearCountOf(op);
    SetProgressStage(ProgressStageOf(op));
    m_Results.StartJob(op, ReportTarget(), path);
}

// The count field of a job that counts shows nothing of the job before.
void CTarvikDlg::ClearCountOf(int op)
{
    const bool snapshot = op == OP_SCAN_SNAPSHOT || op == OP_LOAD_SNAPSHOT;
    if (!snapshot && op != OP_SCAN_SOURCE)
        return;
    UpdateData(true);
    (snapshot ? m_nSnapshotObjects : m_nSourceObjects) = 0;
    UpdateData(false);
}

void CTarvikDlg::SetProgressStage(const QString& name)
{
    m_strProgressStage = name;
    ShowProgressText();
}

void CTarvikDlg::ShowProgressText()
{
    m_Progress->setFormat(m_Worker.IsPaused() ? QStringLiteral("Пауза") : m_strProgressStage);
}

void CTarvikDlg::OpenCommandLineSnapshot()
{
    if (m_strCommandLine.IsEmpty())
        return;
    const CString path = CommandLinePath(m_strCommandLine);
    SetStage(STAGE_OPENING_FILE);
    StartJob(OP_LOAD_SNAPSHOT, path);
    m_strSnapshotPath = path;
    UpdateData(false);
}

void CTarvikDlg::OnNewSnapshot()
{
    const CString folder = BrowseForFolder(m_strBrowseTitle);
    if (folder.IsEmpty())
        return;
    m_tScanStart = std::time(nullptr);
    UpdateData(true);
    m_strSnapshotPath = folder;
    UpdateData(false);
    ShowProgressControls(true);
    SetStage(STAGE_NEW_SNAPSHOT);
    StartJob(OP_SCAN_SNAPSHOT, folder);
}

void CTarvikDlg::OnOpenSnapshot()
{
    CFileDialog dialog(true, u"fsi", {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, u"Folder Scan Image (*.fsi)|*.fsi||",
                       this);
    if (dialog.DoModal() != IDOK)
        return;
    SetStage(STAGE_OPENING_FILE);
    StartJob(OP_LOAD_SNAPSHOT, dialog.GetPathName());
    UpdateData(true);
    m_strSnapshotPath = dialog.GetPathName();
    UpdateData(false);
}

void CTarvikDlg::OnBrowseSource()
{
    const CString folder = BrowseForFolder(m_strBrowseTitle);
    if (folder.IsEmpty())
        return;
    UpdateData(true);
    m_strSourcePath = folder;
    UpdateData(false);
    SetStage(STAGE_SCANNING);
    StartJob(OP_SCAN_SOURCE, folder);
}

void CTarvikDlg::OnCompare()
{
    SetStage(STAGE_COMPARING);
    StartJob(OP_COMPARE, {});
}

void CTarvikDlg::OnPause()
{
    const bool paused = !m_Worker.IsPaused();
    m_Worker.SetPaused(paused);
    SetButtonIcon(IDC_PAUSE, paused ? IDI_CONTINUE : IDI_PAUSE);
    ShowProgressText();
}

void CTarvikDlg::OnStop()
{
    if (m_Worker.IsPaused())
        SetButtonIcon(IDC_PAUSE, IDI_PAUSE);
    // Lifts the pause and asks the stop in one step: a paused job that was let
    // go first would run on until it saw the request.
    m_Worker.RequestStop();
    ShowProgressText();
}

void CTarvikDlg::ShowProgressControls(bool show)
{
    for (const int id : {IDC_PAUSE, IDC_STOP, IDC_PROGRESS})
        GetDlgItem(id)->setVisible(show);
}
