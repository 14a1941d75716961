// The snapshot update that follows a transfer the target can take whole
// (transfer/TransferOutcome.h), from where it is saved to what its save
// leaves: the source table saved beside the snapshot, then put in its place
// with the old snapshot as the one backup, and that file opened again.

#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/SnapshotFileProblem.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"
#include "ui/dialog/UserPrompts.h"
#include "ui/windows/TarvikDlg.h"

void CTarvikDlg::StartSnapshotUpdate()
{
    CString file = m_strSnapshotFile;
    if (file.IsEmpty()) {
        // A snapshot taken with "*" has no file yet: the update never moves or writes into the folder.
        file = AskSnapshotFileToSave();
        if (file.IsEmpty())
            return;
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

void CTarvikDlg::OnSnapshotUpdateSaved()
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
