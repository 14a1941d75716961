// The main window's "Сохранить": the copy dialog, the copy's outcome in the
// log, and the question whether the snapshot is updated (TarvikSnapshotUpdate.cpp).

#include "ui/dialog/UserPrompts.h"
#include "ui/windows/CopyDlg.h"
#include "ui/windows/TarvikDlg.h"
#include "ui/windows/TransferOutcomeLines.h"

namespace {

struct CopyDialogOutcome {
    int m_nResult = IDCANCEL;
    bool m_bStopped = false;
    TransferFolderState m_earlier = TransferFolderState::NoTransfer;
};

// The dialog is gone before anything is logged or asked, and with it any
// report of the copy still queued for it.
CopyDialogOutcome RunCopyDialog(CTarvikDlg& window, CWorker& worker, CResultModels& views)
{
    CCopyDlg dialog(&window);
    dialog.m_pWorker = &worker;
    dialog.m_pViews = &views;
    const int result = dialog.DoModal();
    return {result, dialog.CopyStopped(), dialog.EarlierTransfer()};
}

}  // namespace

void CTarvikDlg::OnSave()
{
    UpdateData(true);
    const CopyDialogOutcome dialog = RunCopyDialog(*this, m_Worker, m_Results);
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
