#include "ui/windows/CopyDlg.h"

#include <QAbstractButton>

#include <algorithm>
#include <optional>

#include "engine/platform/FileSystem.h"
#include "engine/platform/Ticks.h"
#include "transfer/TransferChecks.h"
#include "ui/dialog/BrowseForFolder.h"
#include "ui/dialog/JobWait.h"
#include "ui/dialog/UserPrompts.h"

namespace {

// OK makes a transfer folder that is not there yet.
constexpr bool kNewFolderAllowed = true;

// What the whole copy's bar says while the copy is not held.
const QString kCopyingText = QStringLiteral("Копирование %p%");

// "5,0 МиБ/с": binary units, one decimal past bytes, the Russian decimal comma.
QString RateText(double bytesPerSecond)
{
    static const char16_t* const kUnits[] = {u"Б", u"КиБ", u"МиБ", u"ГиБ", u"ТиБ"};
    size_t unit = 0;
    while (bytesPerSecond >= 1024 && unit + 1 < std::size(kUnits)) {
        bytesPerSecond /= 1024;
        ++unit;
    }
    const QString number = QString::number(bytesPerSecond, 'f', unit == 0 ? 0 : 1).replace(u'.', u',');
    return number + u' ' + QString::fromUtf16(kUnits[unit]) + QStringLiteral("/с");
}

}  // namespace

CCopyDlg::CCopyDlg(QWidget* parent) : CDialog(IDD_COPY_DIALOG, parent), m_strBrowseTitle(u"Выбор директории")
{
    DeclareMessageMap();
}

CCopyDlg::~CCopyDlg()
{
    if (m_bStarted && m_pWorker->IsRunning()) {
        m_pWorker->RequestStop();
        m_pWorker->WaitForEnd();
    }
}

void CCopyDlg::DeclareMessageMap()
{
    OnCommandId(IDOK, &CCopyDlg::OnClickedOk);
    OnCommandId(IDCANCEL, &CCopyDlg::OnClickedCancel);
    OnCommandId(IDC_COPY_BROWSE, &CCopyDlg::OnClickedBrowse);
    OnCommandId(IDC_COPY_PAUSE, &CCopyDlg::OnClickedPause);
    OnCommandId(IDC_COPY_ONE_FILE, &CCopyDlg::OnClickedOneFile);
    OnMessage(WM_WORKER_COUNT, &CCopyDlg::OnWorkerCount);
    OnMessage(WM_WORKER_PROGRESS, &CCopyDlg::OnWorkerProgress);
    OnMessage(WM_WORKER_FILE, &CCopyDlg::OnWorkerFile);
}

void CCopyDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_COPY_DEST_FOLDER, m_strDestFolder);
    // The option lives in the worker, so the box keeps the choice of the last copy.
    if (m_pWorker)
        DDX_Check(pDX, IDC_COPY_DELETE_SCRIPT, m_pWorker->Options().m_bDeleteScript);
    DDX_Check(pDX, IDC_COPY_ONE_FILE, m_bOneFile);
    DDX_Check(pDX, IDC_COPY_COMPRESS, m_bCompress);
    DDX_Text(pDX, IDC_COPY_CURRENT_FILE, m_strCurrentFile);
    DDX_Control(pDX, IDC_COPY_FILE_PROGRESS, m_FileProgress);
    DDX_Control(pDX, IDC_COPY_TOTAL_PROGRESS, m_TotalProgress);
}

bool CCopyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_pWorker || !m_pViews) {
        EndDialog(IDCANCEL);
        return true;
    }
    m_FileProgress->setRange(0, 1000);
    m_TotalProgress->setRange(0, 1000);
    if (!m_strDestFolder.IsEmpty())
        return true;
    m_strDestFolder = BrowseForFolder(m_strBrowseTitle, kNewFolderAllowed);
    if (m_strDestFolder.IsEmpty()) {
        EndDialog(IDCANCEL);
        return true;
    }
    UpdateData(false);
    return true;
}

void CCopyDlg::OnClickedOk()
{
    UpdateData(true);
    if (m_strDestFolder.IsEmpty()) {
        m_strDestFolder = BrowseForFolder(m_strBrowseTitle, kNewFolderAllowed);
        if (m_strDestFolder.IsEmpty())
            return;
        UpdateData(false);
    }
    if (!IsAbsoluteDestination() || !MakeDestinationFolder() || !MayReplaceTransfer())
        return;
    m_pWorker->Options().m_bOneFile = m_bOneFile;
    m_pWorker->Options().m_bCompress = m_bOneFile && m_bCompress;
    EnterCopyingState();
    m_bStarted = true;
    m_nBytesToCopy = BytesToCopy(m_pWorker->State(), 1);
    m_rate.Begin(m_nBytesToCopy, GetTickCount());
    m_pViews->StartJob(OP_COPY, ReportTarget(), m_strDestFolder);
}

// A folder typed without its path from "/" would be taken relative to
// wherever the program was started, which the user never sees: refused.
bool CCopyDlg::IsAbsoluteDestination()
{
    if (m_strDestFolder.StartsWith(u"/"))
        return true;
    UserPrompts().ShowMessage(this, u"Укажите папку назначения полным путём, от корня \"/\":\n" + m_strDestFolder,
                              u"Ошибка", MB_OK | MB_ICONERROR);
    return false;
}

bool CCopyDlg::MakeDestinationFolder()
{
    if (PathFileExists(m_strDestFolder))
        return true;
    // A folder that the copy would refuse (one inside the source, say) is not
    // made: it would stay behind in the source. The job then says why.
    if (FindCopyRefusal(m_pWorker->State(), m_pWorker->Options(), m_strDestFolder))
        return true;
    if (CreateDirectoryWithParents(m_strDestFolder) == ERROR_SUCCESS)
        return true;
    UserPrompts().ShowMessage(this, CString(u"не удалось создать папку:\n") + m_strDestFolder, u"Ошибка",
                              MB_OK | MB_ICONERROR);
    return false;
}

// A transfer in the folder that has not reached the target is deleted by
// the copy only when the user says so.
bool CCopyDlg::MayReplaceTransfer()
{
    m_pWorker->Options().m_bReplaceTransfer = false;
    m_earlierTransfer = FindTransferFolderState(m_strDestFolder);
    if (m_earlierTransfer != TransferFolderState::Pending)
        return true;
    const CString question = u"В папке " + m_strDestFolder +
                             u" лежит передача, которая ещё не применена на целевом компьютере.\n"
                             u"Заменить её? Прежняя передача будет удалена.";
    if (UserPrompts().ShowMessage(this, question, ProgramName(), MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    m_pWorker->Options().m_bReplaceTransfer = true;
    return true;
}

void CCopyDlg::EnterCopyingState()
{
    m_TotalProgress->setFormat(kCopyingText);
    m_TotalProgress->setTextVisible(true);
    GetDlgItem(IDC_COPY_PAUSE)->setEnabled(true);
    for (const int id : {IDOK, IDC_COPY_BROWSE, IDC_COPY_DEST_FOLDER, IDC_COPY_DELETE_SCRIPT, IDC_COPY_ONE_FILE,
                         IDC_COPY_COMPRESS})
        GetDlgItem(id)->setEnabled(false);
}

void CCopyDlg::OnClickedCancel()
{
    if (m_bStarted && m_pWorker->IsRunning()) {
        const int answer = UserPrompts().ShowMessage(this, u"Текущая операция не завершена.\nПрервать операцию ?",
                                                     ProgramName(), MB_YESNO);
        if (answer != IDYES || m_bFinished)
            return;  // the job goes on, or it ended while the question was open
    }
    StopAndClose();
}

void CCopyDlg::OnProgramEnding()
{
    if (!m_bFinished)
        StopAndClose();
}

void CCopyDlg::StopAndClose()
{
    if (m_bStarted && m_pWorker->IsRunning()) {
        m_pWorker->RequestStop();  // lifts a pause first
        WaitForStoppedCopy();
        m_bStopped = !m_pWorker->State().m_bTransferComplete;
    }
    if (m_bStarted && !m_bStopped) {
        // The copy ended on its own; its outcome is as final as after its last report.
        CloseOnFinalReport();
        return;
    }
    EndDialog(IDCANCEL);
}

// No other job may start on this worker while the stopped one ends, and
// the job still writes its scripts and manifest and flushes the medium,
// which on a USB stick takes long: the dialog keeps painting and says so.
void CCopyDlg::WaitForStoppedCopy()
{
    m_bStopping = true;
    for (const int id : {IDCANCEL, IDC_COPY_PAUSE})
        GetDlgItem(id)->setEnabled(false);
    m_strCurrentFile = u"Завершение записи на носитель...";
    UpdateData(false);
    WaitForJobWithEvents(*m_pWorker, this);
    m_bStopping = false;
}

// Compression is of the one file only: greyed out, and cleared, without it.
void CCopyDlg::OnClickedOneFile()
{
    UpdateData(true);
    if (!m_bOneFile)
        m_bCompress = false;
    UpdateData(false);
    GetDlgItem(IDC_COPY_COMPRESS)->setEnabled(m_bOneFile);
}

void CCopyDlg::OnClickedBrowse()
{
    UpdateData(true);
    m_strDestFolder = BrowseForFolder(m_strBrowseTitle, kNewFolderAllowed);
    UpdateData(false);
}

void CCopyDlg::OnClickedPause()
{
    const bool paused = !m_pWorker->IsPaused();
    m_pWorker->SetPaused(paused);
    GetItem<QAbstractButton>(IDC_COPY_PAUSE)->setText(paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
    m_TotalProgress->setFormat(paused ? QStringLiteral("Пауза") : CopyingText());
}

void CCopyDlg::CloseOnFinalReport()
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    // The job posts one more report after its final one and ends at once:
    // waited for, so that it never posts to a dialog that is gone.
    WaitForJobWithEvents(*m_pWorker, this);
    CDialog::OnOK();
}

void CCopyDlg::OnWorkerCount(const WorkerReport& report)
{
    if (report.lParam != REPORT_COPY)
        return;
    if (report.wParam < 0) {
        if (!m_bStopping)  // a stopped copy closes once its thread has ended
            CloseOnFinalReport();
    }
    else {
        m_TotalProgress->setValue(static_cast<int>(report.wParam));
        const double share = static_cast<double>(std::clamp<intptr_t>(report.wParam, 0, 1000)) / 1000;
        m_rate.Note(static_cast<uint64_t>(static_cast<double>(m_nBytesToCopy) * share), GetTickCount());
        if (!m_pWorker->IsPaused())
            m_TotalProgress->setFormat(CopyingText());
    }
}

QString CCopyDlg::CopyingText() const
{
    const std::optional<double> rate = m_rate.BytesPerSecond();
    if (!rate)
        return kCopyingText;
    return kCopyingText + QStringLiteral(" · ") + RateText(*rate) + QStringLiteral(", осталось ") +
           QString::fromStdString(ClockText(m_rate.SecondsLeft().value_or(0)));
}

void CCopyDlg::OnWorkerProgress(const WorkerReport& report)
{
    if (report.lParam == REPORT_COPY && report.wParam >= 0)
        m_FileProgress->setValue(static_cast<int>(report.wParam));
}

void CCopyDlg::OnWorkerFile(const WorkerReport& report)
{
    if (report.wParam != REPORT_COPY || report.text.IsEmpty() || m_bStopping)
        return;
    m_strCurrentFile = report.text;
    UpdateData(false);
}
