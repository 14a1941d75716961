// The main window's handling of the reports of its jobs: the running counts,
// the progress, and what a finished job leaves behind: its summary in the
// log, the stage, the views, the question whether to save a new snapshot,
// and the job that follows it by itself.

#include <QDir>

#include "engine/platform/FileSystem.h"
#include "ui/dialog/FileDialog.h"
#include "ui/dialog/QtText.h"
#include "ui/dialog/UserPrompts.h"
#include "ui/windows/ReportLines.h"
#include "ui/windows/TarvikDlg.h"

void CTarvikDlg::OnWorkerProgress(const WorkerReport& report)
{
    if (report.wParam == 0) {
        ShowProgressControls(true);
        if (report.lParam == REPORT_SCAN_SOURCE || report.lParam == REPORT_SCAN_SNAPSHOT)
            SetProgressStage(QStringLiteral("Контрольные суммы %p%"));
    }
    m_Progress->setValue(static_cast<int>(report.wParam));
}

void CTarvikDlg::OnWorkerCount(const WorkerReport& report)
{
    const intptr_t kind = report.lParam;
    if (report.wParam >= 0) {
        const bool snapshot = kind == REPORT_LOAD || kind == REPORT_SCAN_SNAPSHOT;
        if (!snapshot && kind != REPORT_SCAN_SOURCE)
            return;
        UpdateData(true);  // keeps what the user changed meanwhile (the check box)
        (snapshot ? m_nSnapshotObjects : m_nSourceObjects) = static_cast<int>(report.wParam);
        UpdateData(false);
        return;
    }
    ShowProgressControls(false);
    // Closing: nothing follows the job, but an update still says what became of the snapshot.
    if (m_bClosing && kind != REPORT_SAVE)
        return;
    switch (kind) {
    case REPORT_LOAD: OnSnapshotFileLoaded(); break;
    case REPORT_SCAN_SOURCE: OnSourceFolderScanned(); break;
    case REPORT_SCAN_SNAPSHOT: OnSnapshotFolderScanned(); break;
    case REPORT_COMPARE: OnComparisonDone(); break;
    case REPORT_SAVE:
        if (m_strUpdatingSnapshot.IsEmpty())
            OnSnapshotFileSaved();
        else
            OnSnapshotUpdateSaved();
        break;
    default: break;  // the copy reports to its own dialog
    }
}

void CTarvikDlg::AddSummaryLine(const CString& text, int image) { m_InfoLines.AddLine(text, image); }

void CTarvikDlg::AddExclusionLine(const FolderSummary& walked)
{
    if (const CString line = ExclusionLine(walked); !line.IsEmpty())
        AddSummaryLine(line, IMG_INFO);
}

void CTarvikDlg::OnSnapshotFileLoaded()
{
    const int total = m_Worker.GetCount(0);
    const int folders = m_Worker.GetCount(1);
    const int files = m_Worker.GetCount(2);
    const int withoutDigest = m_Worker.GetCount(8);
    UpdateData(true);
    m_nSnapshotObjects = total;
    UpdateData(false);
    const CString problem = SnapshotProblemLine(FindLoadProblem(m_Worker.State()), m_Worker.GetPath());
    // Nothing compares against, or updates, a table that is not the file's.
    m_bSnapshotFailed = !problem.IsEmpty();
    m_strSnapshotFile = m_bSnapshotFailed ? CString() : m_Worker.GetPath();
    SetStage(STAGE_FILE_OPENED);
    AddSummaryLine(u"Загружено объектов: " + DecimalText(total) + u"; из них папок: " + DecimalText(folders) + u"; файлов:" +
                       DecimalText(files) + u";",
                   IMG_INFO);
    if (withoutDigest > 0 && m_Worker.Options().m_bChecksums)
        AddSummaryLine(u"Файлов без контрольной суммы: " + DecimalText(withoutDigest) + u";", IMG_INFO);
    AddSummaryLine(u"Бывшее расположение папки: " + m_Worker.GetSnapshotPath(), IMG_INFO);
    if (!problem.IsEmpty())
        AddSummaryLine(problem, IMG_ERROR);
    if (const CString replacement = m_bSnapshotFailed ? SnapshotReplacementLine(m_Worker.GetPath()) : CString();
        !replacement.IsEmpty())
        AddSummaryLine(replacement, IMG_WARNING);
    AddLogLine({}, false, -1);
    FillSnapshotTree();

    // A file that did not load as written names no folder to be trusted: its
    // root may be cut short (to "/", say) or left from the snapshot before.
    const CString folder = m_Worker.GetSnapshotPath();
    if (!problem.IsEmpty() || m_Worker.GetCount(3) != 0 || !PathFileExists(folder))
        return;
    SetStage(STAGE_SCANNING);
    UpdateData(true);
    m_strSourcePath = folder;
    UpdateData(false);
    StartJob(OP_SCAN_SOURCE, folder);
}

void CTarvikDlg::OnSourceFolderScanned()
{
    const int total = m_Worker.GetCount(3);
    UpdateData(true);
    m_strSourcePath = m_Worker.GetSourcePath();
    m_nSourceObjects = total;
    UpdateData(false);
    SetStage(STAGE_SCAN_DONE);
    AddSummaryLine(u"Просмотрена папка: " + m_strSourcePath, IMG_INFO);
    AddSummaryLine(u"Найдено объектов: " + DecimalText(total), IMG_INFO);
    AddExclusionLine(m_Worker.State().m_Source);
    AddLogLine({}, false, -1);
    FillSourceTree();
    if (!CanCompare())
        return;
    SetStage(STAGE_COMPARING);
    StartJob(OP_COMPARE, {});
}

void CTarvikDlg::OnSnapshotFolderScanned()
{
    // A snapshot of a folder, not of a file: an update asks where to save it.
    m_bSnapshotFailed = false;
    m_strSnapshotFile.Empty();
    UpdateData(true);
    m_nSnapshotObjects = m_Worker.GetCount(0);
    UpdateData(false);
    FillSnapshotTree();
    AddLogLine({}, false, -1);
    AddSummaryLine(u"Снимок сделан за: " + FormatTimeSpan(std::time(nullptr) - m_tScanStart), IMG_INFO);
    AddExclusionLine(m_Worker.State().m_Snapshot);
    OfferToSaveSnapshot();
}

void CTarvikDlg::OfferToSaveSnapshot()
{
    const CString question = u"Найдено файлов и папок: " + DecimalText(m_Worker.GetCount(0)) + u"\nСохранить список?";
    if (MessageBox(question, MB_YESNO) == IDYES) {
        if (const CString file = AskSnapshotFileToSave(); !file.IsEmpty()) {
            // The job controls stay disabled until the save has ended.
            StartJob(OP_SAVE_SNAPSHOT, file);
            return;
        }
    }
    SetStage(STAGE_SNAPSHOT_CREATED);
}

CString CTarvikDlg::AskSnapshotFileToSave()
{
    const CString proposal = ProposedSnapshotFile(m_Worker.GetSnapshotPath(), FromQtPath(QDir::homePath()));
    CFileDialog dialog(false, u"fsi", proposal, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       u"Folder Scan Image (*.fsi)|*.fsi||", this);
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : CString();
}

void CTarvikDlg::OnComparisonDone()
{
    const int toCopy = m_Worker.GetCount(6);
    const int toDelete = m_Worker.GetCount(7);
    SetStage(STAGE_COMPARE_DONE);
    FillSourceTree();
    FillSnapshotTree();
    AddLogLine({}, false, -1);
    AddSummaryLine(u"Измененных файлов: " + DecimalText(toCopy + toDelete), IMG_INFO);
    AddSummaryLine(u"Необходимо скопировать: " + DecimalText(toCopy), IMG_COPY);
    AddSummaryLine(u"Необходимо удалить: " + DecimalText(toDelete), IMG_DELETE);
    if (m_Worker.State().m_Snapshot.m_nExcluded > 0)
        AddSummaryLine(u"Исключенные объекты снимка остаются на месте: " + DecimalText(m_Worker.State().m_Snapshot.m_nExcluded),
                       IMG_INFO);
    for (int k = 0; k < m_Worker.State().m_Warnings.GetSize(); ++k)
        AddSummaryLine(m_Worker.State().m_Warnings[k], IMG_WARNING);
    FillChangesList();
}

void CTarvikDlg::OnSnapshotFileSaved()
{
    SetStage(STAGE_SNAPSHOT_CREATED);
    const CString problem = SnapshotProblemLine(FindSaveProblem(m_Worker.State()), m_Worker.GetPath());
    if (!problem.IsEmpty())
        AddSummaryLine(problem, IMG_ERROR);
    else
        m_strSnapshotFile = m_Worker.GetPath();  // the table is now that file's
}
