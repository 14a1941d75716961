#pragma once
// The copy dialog: the destination folder, the deletion-script option, and
// the copy job started, watched, paused and stopped from here. It closes
// with IDOK only on the job's final report, so that its owner knows the
// outcome is final; with IDCANCEL otherwise (CopyStopped tells whether a
// running copy was stopped: the owner then reports its incomplete outcome).

#include <QProgressBar>

#include "engine/TransferRate.h"
#include "transfer/AppliedMark.h"
#include "ui/dialog/Dialog.h"
#include "ui/views/ResultModels.h"
#include "worker/Worker.h"

inline constexpr int IDD_COPY_DIALOG = 141;

inline constexpr int IDC_COPY_DELETE_SCRIPT = 1006;  // "Создать скрипт удаления"
inline constexpr int IDC_COPY_ONE_FILE = 1007;       // "Всё в один файл", always disabled
inline constexpr int IDC_COPY_CURRENT_FILE = 1008;   // the file being copied
inline constexpr int IDC_COPY_TOTAL_LABEL = 1009;
inline constexpr int IDC_COPY_BROWSE = 1010;         // "..."
inline constexpr int IDC_COPY_FILE_PROGRESS = 1015;
inline constexpr int IDC_COPY_PAUSE = 1016;          // "Пауза" / "Продолжить"
inline constexpr int IDC_COPY_TOTAL_PROGRESS = 1021;
inline constexpr int IDC_COPY_COMPRESS = 1022;       // "Использовать сжатие", always disabled
inline constexpr int IDC_COPY_DEST_FOLDER = 1023;

class CCopyDlg : public CDialog {
public:
    explicit CCopyDlg(QWidget* parent = nullptr);
    // A copy still running here is stopped and waited for: it reports to this dialog.
    ~CCopyDlg() override;

    bool CopyStopped() const { return m_bStopped; }
    // What the destination held when the copy started (Pending: the user let it be replaced).
    TransferFolderState EarlierTransfer() const { return m_earlierTransfer; }

    CString m_strDestFolder;
    bool m_bOneFile = false;
    bool m_bCompress = false;
    CString m_strCurrentFile;
    QProgressBar* m_FileProgress = nullptr;
    QProgressBar* m_TotalProgress = nullptr;
    CString m_strBrowseTitle;
    CWorker* m_pWorker = nullptr;
    // The owner's views over m_pWorker: the copy starts through them (CResultModels::StartJob).
    CResultModels* m_pViews = nullptr;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    void OnClickedOk();
    void OnClickedCancel();
    void OnClickedBrowse();
    void OnClickedOneFile();
    void OnClickedPause();
    void OnWorkerCount(const WorkerReport& report);
    void OnWorkerProgress(const WorkerReport& report);
    void OnWorkerFile(const WorkerReport& report);
    // Stops a running copy as a confirmed "Отмена" does.
    void OnProgramEnding() override;

private:
    void DeclareMessageMap();
    bool IsAbsoluteDestination();
    bool MakeDestinationFolder();
    bool MayReplaceTransfer();
    void EnterCopyingState();
    void CloseOnFinalReport();
    void StopAndClose();
    void WaitForStoppedCopy();
    // The whole copy's bar: the share done, then the rate and the time left once known.
    QString CopyingText() const;

    bool m_bStarted = false;   // the copy was started here
    bool m_bFinished = false;  // closed on the copy's end
    bool m_bStopped = false;   // closed after stopping the copy
    bool m_bStopping = false;  // waiting for the stopped copy to end
    TransferFolderState m_earlierTransfer = TransferFolderState::NoTransfer;
    uint64_t m_nBytesToCopy = 0;
    CTransferRate m_rate;
};
