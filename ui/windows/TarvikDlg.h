#pragma once
// The main window: the paths and counts, the job controls, the progress of
// the running job with pause and stop, and four views (the information log,
// the snapshot and source trees, the changes). It owns the engine context
// for its whole life and starts the jobs; a job's reports reach it on its
// own thread through the message map.

#include <QProgressBar>
#include <QTreeView>
#include <ctime>

#include "ui/dialog/Dialog.h"
#include "ui/dialog/ImageList.h"
#include "ui/dialog/LogModel.h"
#include "ui/views/ResultModels.h"
#include "ui/windows/TarvikDlgIds.h"
#include "worker/Worker.h"

class CTarvikDlg : public CDialog {
public:
    // `commandLine`: the program's arguments as one text (CommandLineText).
    explicit CTarvikDlg(const CString& commandLine = {}, QWidget* parent = nullptr);
    ~CTarvikDlg() override;

    // The index of the new line. An empty text is the separator.
    int AddLogLine(const CString& text, bool timeStamp, int image);
    void SetStage(int stage);
    void DisableJobControls();
    const CLogModel& GetLog() const { return m_InfoLines; }

    // The views, refilled when a job has ended (the trees show the top level,
    // a folder's entries come in when it is first expanded).
    void FillSourceTree();
    void FillSnapshotTree();
    void FillChangesList();

    QIcon m_hIcon;
    std::time_t m_tScanStart = 0;
    CImageList m_ImageList;
    QTreeView* m_InfoList = nullptr;
    QProgressBar* m_Progress = nullptr;
    CWorker m_Worker;
    CString m_strSnapshotPath;
    CString m_strSourcePath;
    int m_nSnapshotObjects = 0;
    int m_nSourceObjects = 0;
    CString m_strBrowseTitle;
    QTreeView* m_SourceTree = nullptr;
    int m_nView = 0;
    QTreeView* m_SnapshotTree = nullptr;
    QTreeView* m_ChangesList = nullptr;

    // The eleven controls that a running job disables, in order.
    static constexpr int JOB_CONTROLS[] = {IDC_NEW_SNAPSHOT, IDC_OPEN_SNAPSHOT, IDC_BROWSE_SOURCE,
                                           IDC_COMPARE,      IDC_SAVE,          IDC_VIEW_INFO,
                                           IDC_VIEW_SNAPSHOT, IDC_VIEW_SOURCE,  IDC_VIEW_CHANGES,
                                           IDC_SOURCE_TREE,  IDC_SNAPSHOT_TREE};

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnSysCommand(unsigned id) override;
    // The running job stops and what it leaves goes into the log; no job starts after it.
    void OnProgramEnding() override;

    // Commands.
    void OnNewSnapshot();
    void OnOpenSnapshot();
    void OnBrowseSource();
    void OnCompare();
    void OnSave();
    void OnPause();
    void OnStop();

    // Views.
    void OnViewInfo();
    void OnViewSnapshot();
    void OnViewSource();
    void OnViewChanges();
    void OnTree();

    // Reports of the running job.
    void OnWorkerCount(const WorkerReport& report);
    void OnWorkerProgress(const WorkerReport& report);

private:
    void DeclareMessageMap();
    void SetUpInfoList();
    void SetUpViews();
    void SetUpReportList(QTreeView* list, QAbstractItemModel* model);
    void ShowView(int id);
    void EnableReadySet();
    void EnableAllJobControls();
    // One rule for "Сравнить" and the comparison that follows a scan: a
    // source with entries, and a snapshot that loaded cleanly and has entries
    // or names a folder (an empty target).
    bool CanCompare() const;
    void OpenCommandLineSnapshot();
    // TARVIK_DIGEST_THREADS, as --digest-threads for the command line.
    // The settings file, and the digest thread count of TARVIK_DIGEST_THREADS over it.
    void ApplySettingsFile();
    // Every job of this window starts here, and through m_Results (as the
    // copy dialog's does), so that the views let go of what the job writes.
    void StartJob(int op, const CString& path);
    void ShowProgressControls(bool show);
    // The bar names what the job does now, or "Пауза" while it is held.
    void SetProgressStage(const QString& name);
    void ShowProgressText();
    void ClearCountOf(int op);
    void SetButtonIcon(int id, int icon);

    // The end of each job (the final report of its kind).
    void OnSnapshotFileLoaded();
    void OnSourceFolderScanned();
    // A snapshot taken of a folder ("*"), offered to be saved as a file.
    void OnSnapshotFolderScanned();
    void OfferToSaveSnapshot();
    // The file named in the save dialog, proposed after the snapshot's folder; empty when cancelled.
    CString AskSnapshotFileToSave();
    void OnComparisonDone();
    // The end of the save of a new snapshot's file (not of an update).
    void OnSnapshotFileSaved();

    // The snapshot update after a copy (TarvikSnapshotUpdate.cpp): asked
    // where to, saved beside the snapshot file, put in its place.
    void StartSnapshotUpdate();
    void SaveSnapshotUpdate(const CString& file);
    void OnSnapshotUpdateSaved();
    void FailSnapshotUpdate(const CString& file, int error);

    // A line of a job's summary: no time stamp.
    void AddSummaryLine(const CString& text, int image);
    void AddExclusionLine(const FolderSummary& walked);

    CString m_strCommandLine;
    CLogModel m_InfoLines{m_ImageList};
    QString m_strProgressStage;
    bool m_bEnding = false;  // the program is asked to end
    CString m_strUpdatingSnapshot;  // the snapshot file whose update the running save writes
    // The file the snapshot table was loaded from or saved as; empty for a
    // snapshot taken of a folder. The update writes this one, whatever the
    // snapshot field or the file dialog asked for since.
    CString m_strSnapshotFile;
    bool m_bSnapshotFailed = false;  // the last load did not give a whole snapshot
    bool m_bClosing = false;         // the window waits for its job to end, then closes
    CResultModels m_Results{m_Worker};
};
