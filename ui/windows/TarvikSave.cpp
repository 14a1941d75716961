// The main window's "Сохранить": the copy dialog, the copy's outcome in the
// log, and the snapshot update that follows a transfer the target can take
// whole (transfer/TransferOutcome.h): the source table saved beside the
// snapshot, then put in its place with the old snapshot as the one backup.

#include <QDir>

#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/SnapshotFileProblem.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"
#include "ui/windows/CopyDlg.h"
#include "ui/dialog/FileDialog.h"
#include "ui/dialog/QtText.h"
#include "ui/windows/TransferOutcomeLines.h"
#include "ui/windows/ReportLines.h"
#include "ui/windows/TarvikDlg.h"
#include "ui/dialog/UserPrompts.h"

namespace {

struct CopyDialogOutcome {
    int m_nResult = IDCANCEL;
    bool m_bStopped = false;
    TransferFolderState m_earlier = TransferFolderState::NoTransfer;
};

// The dialog is gone before anything is logged or asked, and with it any
// report of the copy still queued for it.
CopyDialogOutcome RunCopyDialog(CTarvikDlg& window, CWorker& worker)
{
    CCopyDlg dialog(&window);
    dialog.m_pWorker = &worker;
    const int result = dialog.DoModal();
    return {result, dialog.CopyStopped(), dialog.EarlierTransfer()};
}

}  // namespace

void CTarvikDlg::OnSave()
{
    UpdateData(true);
    const CopyDialogOutcome dialog = RunCopyDialog(*this, m_Worker);
    if (dialog.m_nResult != IDOK && !dialog.m_bStopped)
        return;
    TransferFacts facts;
    facts.stopped = dialog.m_bStopped;
    facts.deleteScript = m_Worker.Options().m_bDeleteScript;
    facts.deletions = CountDeletedEntries(m_Worker.State());
    facts.userConfirmsUpdate = true;
    facts.earlier = dialog.m_earlier;
    facts.snapshotFile = m_strSnapshotFile;  // the file the table came from, not the field
    const TransferOutcome outcome = DecideTransferOutcome(m_Worker.Results(), facts);
    for (const OutcomeLogLine& line : TransferOutcomeLogLines(outcome, m_Worker.State().m_Errors))
        AddLogLine(line.text, line.timeStamp, line.image);
    if (outcome.update == UpdateBlock::None && MessageBox(u"Обновить снимок ?", MB_YESNO) == IDYES)
        StartSnapshotUpdate();
}

void CTarvikDlg::StartSnapshotUpdate()
{
    CString file = m_strSnapshotFile;
    if (file.IsEmpty()) {
        // A snapshot taken with "*" has no file yet: the update never moves or writes into the folder.
        const CString proposal = ProposedSnapshotFile(m_Worker.GetSnapshotPath(), FromQtPath(QDir::homePath()));
        CFileDialog dialog(false, u"fsi", proposal, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           u"Folder Scan Image (*.fsi)|*.fsi||", this);
        if (dialog.DoModal() != IDOK)
            return;
        file = dialog.GetPathName();
    }
    SaveSnapshotUpdate(file);
}

void CTarvikDlg::SaveSnapshotUpdate(const CString& file)
{
    if (const int error = CheckSnapshotCreatable(file))
        return FailSnapshotUpdate(file, error);
    m_strUpdatingSnapshot = file;
    DisableJobControls();
    StartJob(OP_SAVE_SOURCE, SnapshotUpdateName(file));
}

void CTarvikDlg::FinishSnapshotUpdate()
{
    const CString file = m_strUpdatingSnapshot;
    m_strUpdatingSnapshot.Empty();
    const SnapshotFileProblem problem = FindSaveProblem(m_Worker.State());
    if (problem.m_kind == SnapshotProblem::Stopped) {
        AddLogLine(u"Снимок не обновлён: сохранение прервано, " + file + u" остался прежним", true, IMG_WARNING);
        return EnableAllJobControls();
    }
    if (problem.m_kind != SnapshotProblem::None)
        return FailSnapshotUpdate(file, problem.m_nError);
    const bool hadSnapshot = PathFileExists(file);
    if (const int error = InstallSnapshotUpdate(file))
        return FailSnapshotUpdate(file, error);
    const CString done = u"Снимок обновлён: " + file;
    AddLogLine(hadSnapshot ? done + u", прежний сохранён как " + SnapshotBackupName(file) : done, true, IMG_INFO);
    if (m_bClosing)
        return;
    // The table in memory is the snapshot the transfer was made from: compared
    // again, it would send the same changes once more. Go on with the file.
    SetStage(STAGE_OPENING_FILE);
    UpdateData(true);
    m_strSnapshotPath = file;
    UpdateData(false);
    StartJob(OP_LOAD_SNAPSHOT, file);
}

// One line; the snapshot is as it was. The comparison and the copy stand,
// so the update can be tried again at once, or later with "Сохранить".
void CTarvikDlg::FailSnapshotUpdate(const CString& file, int error)
{
    AddLogLine(u"Снимок не обновлён: " + file + u" - " + FormatSystemError(error), true, IMG_WARNING);
    EnableAllJobControls();
    if (m_bClosing)
        return;
    if (MessageBox(u"Не удалось обновить снимок.\nПовторить попытку?", MB_YESNO) == IDYES)
        SaveSnapshotUpdate(file);
}
