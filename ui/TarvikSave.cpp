// The main window's "Сохранить": the copy dialog, the copy's outcome in the
// log, and the snapshot update that follows a transfer the target can take
// whole (FindUpdateBlock): the source table saved beside the
// snapshot, then put in its place with the old snapshot as the one backup.

#include <string>

#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"
#include "ui/CopyDlg.h"
#include "transfer/ShellScript.h"
#include "ui/FileDialog.h"
#include "ui/ReportLines.h"
#include "ui/TarvikDlg.h"
#include "ui/UserPrompts.h"

namespace {

CString WithCount(const char16_t* text, int count) { return text + DecimalText(count); }

struct CopyDialogOutcome {
    int m_nResult = IDCANCEL;
    bool m_bStopped = false;
};

// The dialog is gone before anything is logged or asked, and with it any
// report of the copy still queued for it.
CopyDialogOutcome RunCopyDialog(CTarvikDlg& window, CWorker& worker)
{
    CCopyDlg dialog(&window);
    dialog.m_pWorker = &worker;
    const int result = dialog.DoModal();
    return {result, dialog.CopyStopped()};
}

void LogErrorLines(CTarvikDlg& window, const CWorker& worker)
{
    for (const CString& line : worker.m_Errors)
        window.AddLogLine(line, false, IMG_ERROR);
}

void LogCopyOutcome(CTarvikDlg& window, const CWorker& worker)
{
    const int errors = worker.m_Errors.GetCount();
    const int copied = worker.GetCount(9);
    if (errors == 0) {
        if (copied > 0)
            window.AddLogLine(WithCount(u"Копирование успешно завершено. Скопировано файлов: ", copied), true, IMG_INFO);
        return;
    }
    window.AddLogLine(u"Во время копирования возникли проблеммы.", true, IMG_INFO);
    if (copied > 0)
        window.AddLogLine(WithCount(u"Скопировано файлов: ", copied), true, IMG_INFO);
    window.AddLogLine(WithCount(u"Количество ошибок: ", errors), false, IMG_WARNING);
    LogErrorLines(window, worker);
}

// A path as the shell takes it, for a line the user copies.
CString ShellQuoted(const CString& path) { return CString::FromFileName(::ShellQuoted(path.ToFileName())); }

// How the transfer reaches the target: the guarded apply, which checks the
// transfer and keeps what changed on the target since its snapshot.
void LogApplyLine(CTarvikDlg& window, const CWorker& worker)
{
    if (worker.m_bCopyRefused)
        return;
    // A snapshot updated by an earlier transfer holds the source's folder, not the target's.
    const CString folder = worker.GetSnapshotPath();
    const bool targetKnown = folder != worker.GetSourcePath();
    const CString line = u"Чтобы применить передачу на целевом компьютере, выполните: tarvik-cli apply " +
                         ShellQuoted(worker.m_strPath) + u" " + (targetKnown ? ShellQuoted(folder) : CString(u"ПАПКА"));
    window.AddLogLine(targetKnown ? line : line + u", где ПАПКА - целевая папка", true, IMG_INFO);
}

void LogStoppedCopy(CTarvikDlg& window, const CWorker& worker)
{
    window.AddLogLine(WithCount(u"Копирование прервано, передача неполная. Скопировано файлов: ", worker.GetCount(9)),
                      true, IMG_WARNING);
    LogErrorLines(window, worker);
}

// Why the snapshot stays as it is; empty when nothing keeps it.
CString NotUpdatedLine(UpdateBlock block, int deletions)
{
    switch (block) {
    case UpdateBlock::None:
    case UpdateBlock::NothingChanged:
        return {};
    case UpdateBlock::Stopped:
        return u"Снимок не обновлён: копирование прервано, получатель не получит всех изменений.";
    case UpdateBlock::Errors:
        return u"Снимок не обновлён: из-за ошибок копирования получатель не получит всех изменений, "
               u"следующее сравнение найдёт их снова.";
    case UpdateBlock::Warnings:
        return u"Снимок не обновлён: при сравнении часть источника не удалось прочитать.";
    case UpdateBlock::NoDeletionScript:
        return WithCount(u"Снимок не обновлён: скрипт удаления не создан, а удалить нужно объектов: ", deletions);
    case UpdateBlock::MostDeleted:
        return u"Снимок не обновлён: скрипт удаления удалит больше половины объектов снимка.";
    }
    return {};
}

CString FileFailureLine(const CString& file, int error)
{
    return u"Снимок не обновлён: " + file + u" - " + FormatSystemError(error);
}

}  // namespace

void CTarvikDlg::OnSave()
{
    UpdateData(true);
    const CopyDialogOutcome outcome = RunCopyDialog(*this, m_Worker);
    if (outcome.m_nResult != IDOK && !outcome.m_bStopped)
        return;
    TransferFacts facts;
    facts.stopped = outcome.m_bStopped;
    facts.deleteScript = m_Worker.m_bDeleteScript;
    facts.deletions = CountDeletedEntries(m_Worker);
    if (outcome.m_bStopped)
        LogStoppedCopy(*this, m_Worker);
    else
        LogCopyOutcome(*this, m_Worker);
    LogApplyLine(*this, m_Worker);

    const UpdateBlock block = FindUpdateBlock(m_Worker, facts);
    if (block != UpdateBlock::None) {
        if (const CString line = NotUpdatedLine(block, facts.deletions); !line.IsEmpty())
            AddLogLine(line, false, IMG_WARNING);
        return;
    }
    if (m_Worker.GetCount(9) == 0)
        AddLogLine(WithCount(u"Копировать нечего. Скрипт удаления удалит объектов: ", facts.deletions), true, IMG_INFO);
    // Mostly a wrong or empty source folder (an unmounted drive): said before the user decides.
    if (DeletesMostOfTheSnapshot(m_Worker, facts.deletions))
        AddLogLine(WithCount(u"Скрипт удаления удалит больше половины объектов снимка: ", facts.deletions) +
                       u". Проверьте, что выбрана нужная папка источника, прежде чем обновлять снимок",
                   false, IMG_WARNING);
    if (MessageBox(u"Обновить снимок ?", MB_YESNO) == IDYES)
        StartSnapshotUpdate();
}

void CTarvikDlg::StartSnapshotUpdate()
{
    CString file = m_strSnapshotPath;
    if (IsFolder(file)) {
        // A snapshot taken with "*" has no file yet: the update never moves or writes into the folder.
        CFileDialog dialog(false, u"fsi", file + u".fsi", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           u"Folder Scan Image (*.fsi)|*.fsi||", this);
        if (dialog.DoModal() != IDOK)
            return;
        file = dialog.GetPathName();
    }
    if (const int error = CheckSnapshotCreatable(file)) {
        AddLogLine(FileFailureLine(file, error), false, IMG_WARNING);
        return;
    }
    m_strUpdatingSnapshot = file;
    DisableJobControls();
    StartJob(OP_SAVE_SOURCE, SnapshotUpdateName(file));
}

void CTarvikDlg::FinishSnapshotUpdate()
{
    if (m_strUpdatingSnapshot.IsEmpty())
        return;
    const CString file = m_strUpdatingSnapshot;
    m_strUpdatingSnapshot.Empty();
    const SnapshotFileResult& saved = m_Worker.m_SnapshotFile;
    if (!saved.m_bOpened || saved.m_nError != 0) {
        AddLogLine(FileFailureLine(SnapshotUpdateName(file), saved.m_nError), false, IMG_WARNING);
        return;
    }
    const bool hadSnapshot = PathFileExists(file);
    if (const int error = InstallSnapshotUpdate(file)) {
        AddLogLine(FileFailureLine(file, error), false, IMG_WARNING);
        return;
    }
    const CString done = u"Снимок обновлён: " + file;
    AddLogLine(hadSnapshot ? done + u", прежний сохранён как " + SnapshotBackupName(file) : done, true, IMG_INFO);
    // The table in memory is the snapshot the transfer was made from: compared
    // again, it would send the same changes once more. Go on with the file.
    SetStage(STAGE_OPENING_FILE);
    UpdateData(true);
    m_strSnapshotPath = file;
    UpdateData(false);
    StartJob(OP_LOAD_SNAPSHOT, file);
}
