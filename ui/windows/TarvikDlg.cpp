/*
 * Runs the main window from construction to closing, and switches its controls as jobs start and
 * end. The constructor binds commands and worker reports to handlers, and OnInitDialog then
 * prepares icons, log and views before it applies the settings and opens a snapshot from the
 * command line. SetStage is the step between phases of work: it looks up a table row, enables or
 * disables the job controls and logs the row's text. Closing goes through OnCancel,
 * OnProgramEnding or the destructor, which stop the worker before the window goes.
 */
#include "ui/windows/TarvikDlg.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "ui/dialog/JobWait.h"
#include "ui/dialog/LogView.h"
#include "ui/dialog/QtText.h"
#include "ui/dialog/ResourceIcons.h"
#include "ui/dialog/ResourceStrings.h"
#include "ui/windows/AboutDlg.h"
#include "settings/SettingsFile.h"
#include "ui/windows/LogLine.h"

namespace {

// ReadySet only adds: it enables its group and leaves the other controls as they were.
enum class JobControls { Disabled, ReadySet, AllEnabled };

struct Stage {
    JobControls m_controls;
    const char16_t* m_pszText;
};

// Indexed by the STAGE_ constants, so the row order must match them: STAGE_COMPARE_DONE is 7 and
// picks the last row, the one that enables everything.
constexpr std::array<Stage, 8> kStages{{
    {JobControls::Disabled, u"Создание нового снимка начато..."},
    {JobControls::ReadySet, u"Снимок создан"},
    {JobControls::Disabled, u"Открываем файл снимка..."},
    {JobControls::ReadySet, u"Файл снимка открыт"},
    {JobControls::Disabled, u"Просмотр папки запущен..."},
    {JobControls::ReadySet, u"Просмотр окончен"},
    {JobControls::Disabled, u"Сравнение начато..."},
    {JobControls::AllEnabled, u"Сравнение завершено"},
}};

// The shared image list, in the order of the IMG_ indexes.
constexpr std::array<int, 7> kImageIcons{IDI_COPY, IDI_DELETE, IDI_INFO, IDI_FILE, IDI_FOLDER, IDI_WARNING, IDI_ERROR};

}  // namespace

CTarvikDlg::CTarvikDlg(const CString& commandLine, QWidget* parent)
    : CDialog(IDD_TARVIK_DIALOG, parent), m_hIcon(LoadResourceIcon(IDR_MAINFRAME)),
      m_strBrowseTitle(u"Выбор директории"), m_strCommandLine(commandLine)
{
    m_Worker.Options().m_bChecksums = true;
    DeclareMessageMap();
}

CTarvikDlg::~CTarvikDlg()
{
    // The job must not outlive the tables it works on, nor the window it reports to.
    m_Worker.RequestStop();
    m_Worker.WaitForEnd();
}

void CTarvikDlg::DeclareMessageMap()
{
    OnCommandId(IDC_NEW_SNAPSHOT, &CTarvikDlg::OnNewSnapshot);
    OnCommandId(IDC_BROWSE_SOURCE, &CTarvikDlg::OnBrowseSource);
    OnCommandId(IDC_OPEN_SNAPSHOT, &CTarvikDlg::OnOpenSnapshot);
    OnCommandId(IDC_COMPARE, &CTarvikDlg::OnCompare);
    OnCommandId(IDC_SAVE, &CTarvikDlg::OnSave);
    // Both carry the worker's reports. A count report with a negative wParam is the final one and
    // leads to the handler for that kind of job; zero or more is a running count.
    OnMessage(WM_WORKER_COUNT, &CTarvikDlg::OnWorkerCount);
    OnMessage(WM_WORKER_PROGRESS, &CTarvikDlg::OnWorkerProgress);
    OnCommandId(IDC_PAUSE, &CTarvikDlg::OnPause);
    OnCommandId(IDC_STOP, &CTarvikDlg::OnStop);
    OnCommandId(IDC_TREE, &CTarvikDlg::OnTree);
    OnCommandId(IDC_VIEW_INFO, &CTarvikDlg::OnViewInfo);
    OnCommandId(IDC_VIEW_SNAPSHOT, &CTarvikDlg::OnViewSnapshot);
    OnCommandId(IDC_VIEW_SOURCE, &CTarvikDlg::OnViewSource);
    OnCommandId(IDC_VIEW_CHANGES, &CTarvikDlg::OnViewChanges);
}

// Moves values both ways between controls and members. A handler that changes a member calls
// UpdateData(true) first, or its UpdateData(false) would put old values over what the user has
// edited.
void CTarvikDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_INFO_LIST, m_InfoList);
    DDX_Text(pDX, IDC_SOURCE_PATH, m_strSourcePath);
    DDX_Text(pDX, IDC_SNAPSHOT_PATH, m_strSnapshotPath);
    DDX_Text(pDX, IDC_SNAPSHOT_OBJECTS, m_nSnapshotObjects);
    DDX_Text(pDX, IDC_SOURCE_OBJECTS, m_nSourceObjects);
    DDX_Control(pDX, IDC_PROGRESS, m_Progress);
    DDX_Control(pDX, IDC_SOURCE_TREE, m_SourceTree);
    // Bound straight to the worker's options, with no copy in the window that would have to be
    // kept in step.
    DDX_Check(pDX, IDC_CHECKSUMS, m_Worker.Options().m_bChecksums);
    DDX_Radio(pDX, IDC_VIEW_INFO, m_nView);
    DDX_Control(pDX, IDC_SNAPSHOT_TREE, m_SnapshotTree);
    DDX_Control(pDX, IDC_CHANGES_LIST, m_ChangesList);
}

bool CTarvikDlg::OnInitDialog()
{
    // Must come first: the control pointers are null until the data exchange has bound them, and
    // the set-up below dereferences them.
    CDialog::OnInitDialog();

    const CString strAboutMenu = LoadResourceString(IDS_ABOUTBOX);
    // Goes before SetUpInfoList, which copies the system menu's actions as they are at that
    // moment. An empty resource text leaves out both the item and its separator.
    if (!strAboutMenu.IsEmpty()) {
        GetSystemMenu()->addSeparator();
        AppendSystemMenuItem(IDM_ABOUTBOX, ToQString(strAboutMenu));
    }

    setWindowIcon(m_hIcon);

    // Created before the views and buttons are set up, since they take their icon size from this
    // list.
    m_ImageList.Create(16, 16);
    for (const int icon : kImageIcons)
        m_ImageList.Add(LoadResourceIcon(icon));
    SetUpInfoList();
    SetUpViews();

    // Progress reports are thousandths and go into the bar unscaled: a value of 250 shows as 25 in
    // a %p text.
    m_Progress->setRange(0, 1000);
    m_Progress->setTextVisible(true);
    SetButtonIcon(IDC_PAUSE, IDI_PAUSE);
    SetButtonIcon(IDC_STOP, IDI_STOP);

    // Needs the log, where it reports its outcome, and precedes the command line's snapshot so
    // that the options are set by then.
    ApplySettingsFile();
    OpenCommandLineSnapshot();
    return true;
}

void CTarvikDlg::ApplySettingsFile()
{
    SettingsRead read = ReadSettingsFile(SettingsFilePath());
    // A valid count replaces the one from the file before the settings are applied, so the
    // variable wins over the file.
    if (const char* value = std::getenv("TARVIK_DIGEST_THREADS")) {
        if (const std::optional<unsigned> count = ParseDigestThreads(value))
            read.settings.digestThreads = *count;
        else
            AddLogLine(u"TARVIK_DIGEST_THREADS=" + CString::FromFileName(value) + u" - ожидается число от 0 до " +
                           CString::FromUtf8(std::to_string(MAX_DIGEST_THREADS)) +
                           u", контрольные суммы читаются в потоке на каждый процессор",
                       true, IMG_WARNING);
    }
    // A file that could not be read leaves the defaults (and the variable's count).
    const std::string applied = ApplySettings(read.settings, m_Worker.Options());
    // An empty text means success. A problem from reading takes precedence over one from applying,
    // so one failure line is logged at most.
    const std::string problem = read.problem.empty() ? applied : read.problem;
    // The window cannot refuse to start: it says loudly that the file's settings, exclusions too, are not in force.
    if (!problem.empty())
        AddLogLine(u"Файл настроек " + read.path + u" не применён: " + CString::FromUtf8(problem), true, IMG_ERROR);
    else if (const std::string inForce = SettingsInForce(read.settings); !inForce.empty())
        AddLogLine(u"Настройки: " + CString::FromUtf8(inForce) + (read.found ? u" (" + read.path + u")" : CString()), true,
                   IMG_INFO);
}

void CTarvikDlg::SetUpInfoList()
{
    SetUpLogView(m_InfoList, &m_InfoLines);
    m_InfoList->setIconSize(m_ImageList.GetIconSize());
    // The log's menu also holds what a right click shows elsewhere in the window.
    m_InfoList->addActions(GetSystemMenu()->actions());
}

void CTarvikDlg::SetUpReportList(QTreeView* list, QAbstractItemModel* model)
{
    // The model goes first, because the header has no columns to size until it is set.
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setIconSize(m_ImageList.GetIconSize());
    // A stretched last section would fill the spare width and override the 20 pixels given to the
    // second column.
    list->header()->setStretchLastSection(false);
    list->header()->setMinimumSectionSize(0);  // the style's minimum would widen the second column
    list->setColumnWidth(0, 650);
    list->setColumnWidth(1, 20);
}

void CTarvikDlg::SetButtonIcon(int id, int icon)
{
    auto* button = GetItem<QAbstractButton>(id);
    button->setIcon(LoadResourceIcon(icon));
    button->setIconSize(m_ImageList.GetIconSize());
}

int CTarvikDlg::AddLogLine(const CString& text, bool timeStamp, int image)
{
    CString line = text;
    // An empty text overrides the other arguments: the separator gets neither icon nor time stamp.
    if (line.IsEmpty()) {
        line = SeparatorLine();
        image = -1;
    } else if (timeStamp) {
        line = TimeStamp(std::time(nullptr)) + text;
    }
    // The view brings it into view once laid out, unless the user reads above.
    return m_InfoLines.AddLine(line, image);
}

// Pause and stop are not in JOB_CONTROLS, so they are left alone here. Each id must exist in the
// dialog, as the result of GetDlgItem is used unchecked.
void CTarvikDlg::DisableJobControls()
{
    for (const int id : JOB_CONTROLS)
        GetDlgItem(id)->setEnabled(false);
}

// Leaves out saving and the changes view, which depend on a comparison, and enables comparing only
// if CanCompare agrees.
void CTarvikDlg::EnableReadySet()
{
    for (const int id : {IDC_NEW_SNAPSHOT, IDC_OPEN_SNAPSHOT, IDC_BROWSE_SOURCE, IDC_VIEW_INFO, IDC_VIEW_SNAPSHOT,
                         IDC_VIEW_SOURCE, IDC_SOURCE_TREE, IDC_SNAPSHOT_TREE})
        GetDlgItem(id)->setEnabled(true);
    if (CanCompare())
        GetDlgItem(IDC_COMPARE)->setEnabled(true);
}

void CTarvikDlg::EnableAllJobControls()
{
    for (const int id : JOB_CONTROLS)
        GetDlgItem(id)->setEnabled(true);
}

// Count 0 is the snapshot's total and count 3 the source's. With 0 and 5 the answer rests on the
// snapshot naming a folder; with 5 and 0 it is false.
bool CTarvikDlg::CanCompare() const
{
    const bool snapshot = m_Worker.GetCount(0) != 0 || !m_Worker.GetSnapshotPath().IsEmpty();
    return !m_bSnapshotFailed && m_Worker.GetCount(3) != 0 && snapshot;
}

// Update the counts and m_bSnapshotFailed before calling this, since a ReadySet stage evaluates
// CanCompare at once. A stage outside 0 to 7 makes at() throw, negative ones included, as the cast
// turns them into huge indexes.
void CTarvikDlg::SetStage(int stage)
{
    const Stage& entry = kStages.at(static_cast<size_t>(stage));
    switch (entry.m_controls) {
    case JobControls::Disabled:
        DisableJobControls();
        break;
    case JobControls::ReadySet:
        EnableReadySet();
        break;
    case JobControls::AllEnabled:
        EnableAllJobControls();
        break;
    }
    AddLogLine(entry.m_pszText, true, IMG_INFO);
}

void CTarvikDlg::OnSysCommand(unsigned id)
{
    // Windows keeps the low four bits of a system command for itself, so they are masked off:
    // 0x0013 still matches 0x0010.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(id);
    }
}

void CTarvikDlg::OnOK()
{
    // Enter does nothing in this window.
}

void CTarvikDlg::OnCancel()
{
    if (m_bClosing)
        return;  // already waiting for the job
    if (m_Worker.IsRunning()) {
        // Set before the stop request and the wait, which handles events: a second close returns
        // above, and the job's final report starts no further job.
        m_bClosing = true;
        if (!m_strUpdatingSnapshot.IsEmpty())
            AddLogLine(u"Окно закрывается: сохранение обновлённого снимка прерывается...", true, IMG_WARNING);
        m_Worker.RequestStop();
        // The window keeps painting while the job ends; its end is still
        // handled, so that an update says what became of the snapshot.
        WaitForJobWithEvents(m_Worker, this);
    }
    CDialog::OnCancel();
}

void CTarvikDlg::OnProgramEnding()
{
    // Raised before the queued reports are dispatched, because their handlers can ask for a next
    // job, as a finished scan does for a comparison. m_bClosing stays unset, so a scan's summary
    // is still logged.
    m_bEnding = true;
    m_Worker.RequestStop();
    m_Worker.WaitForEnd();
    // A stopped scan's summary, or the end of a snapshot update whose save has run to its end.
    DispatchQueuedReports();
    CDialog::OnCancel();
}
