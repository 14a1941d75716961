/*
 * Opens the main window, drives it with simulated mouse clicks and reads back its log, control
 * texts and states for the window tests. A broken setup, such as a window that cannot be made or a
 * button that is not there, ends the whole test program through qFatal. A click only starts a job,
 * so a test calls WaitForJobEnd before it looks at the results.
 */
#include "tests/ui/windows/WindowTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include "tests/support/RecordingTarget.h"

std::unique_ptr<CTarvikDlg> OpenMainWindow(const CString& commandLine)
{
    auto dialog = std::make_unique<CTarvikDlg>(commandLine);
    if (!dialog->Create())
        qFatal("the main window could not be made: %s", qPrintable(dialog->TemplateError()));
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        qFatal("the main window was never shown");
    return dialog;
}

void ClickControl(CDialog& dialog, int id)
{
    auto* button = dialog.GetItem<QAbstractButton>(id);
    if (!button)
        qFatal("no button %d", id);
    // Inside a check box's own mark, which a click on its middle may miss.
    const bool box = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    // QTest takes a null point as the widget's centre; a box 20 pixels high is clicked at (4, 10).
    QTest::mouseClick(button, Qt::LeftButton, {}, box ? QPoint(4, button->height() / 2) : QPoint());
}

bool WaitForJobEnd(CTarvikDlg& dialog, int timeoutMs)
{
    // qWaitFor keeps handling events between its checks, so the job's reports can reach the window
    // meanwhile; false means the time ran out.
    return QTest::qWaitFor(
        [&] {
            return !dialog.m_Worker.IsRunning() && dialog.m_Progress->isHidden() &&
                   dialog.GetDlgItem(IDC_NEW_SNAPSHOT)->isEnabled();
        },
        timeoutMs);
}

CString MakeSnapshotFile(const TempTree& tree, std::string_view folder, std::string_view file)
{
    CWorker worker;
    // The save writes what this scan left in the worker, so both jobs need the same worker, in
    // this order.
    RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text(folder));
    const CString path = tree.Text(file);
    RunJob(worker, OP_SAVE_SNAPSHOT, path);
    return path;
}

QStringList LogTexts(const CTarvikDlg& dialog)
{
    // Anchored at the start, so "09:05:07 Done" becomes "Done" while a time later in the line
    // stays.
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
    QStringList texts;
    for (int i = 0; i < dialog.GetLog().GetLineCount(); ++i)
        texts << ToQString(dialog.GetLog().GetLineText(i)).remove(stamp);
    return texts;
}

QString SaveScreenshot(QWidget& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TARVIK_SCREENSHOTS", QDir::tempPath());
    QDir().mkpath(folder);
    // The platform name keeps runs on different Qt platforms from overwriting each other's
    // pictures.
    const QString path = folder + "/" + name + "-" + QGuiApplication::platformName() + ".png";
    return window.grab().save(path) ? path : QString();
}

// Empty also for a control that is neither a line edit nor a button, such as a label.
QString ControlText(const CDialog& dialog, int id)
{
    QWidget* widget = dialog.GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    return {};
}

bool IsEnabled(const CDialog& dialog, int id) { return dialog.GetDlgItem(id)->isEnabled(); }

const std::vector<int> kJobControls{IDC_NEW_SNAPSHOT,  IDC_OPEN_SNAPSHOT, IDC_BROWSE_SOURCE, IDC_COMPARE,
                                    IDC_SAVE,          IDC_VIEW_INFO,     IDC_VIEW_SNAPSHOT, IDC_VIEW_SOURCE,
                                    IDC_VIEW_CHANGES,  IDC_SOURCE_TREE,   IDC_SNAPSHOT_TREE};
const std::vector<int> kReadySet{IDC_NEW_SNAPSHOT, IDC_OPEN_SNAPSHOT, IDC_BROWSE_SOURCE, IDC_VIEW_INFO,
                                 IDC_VIEW_SNAPSHOT, IDC_VIEW_SOURCE,  IDC_SOURCE_TREE,   IDC_SNAPSHOT_TREE};
const std::vector<int> kReadySetWithCompare{IDC_NEW_SNAPSHOT, IDC_OPEN_SNAPSHOT, IDC_BROWSE_SOURCE,
                                            IDC_COMPARE,      IDC_VIEW_INFO,     IDC_VIEW_SNAPSHOT,
                                            IDC_VIEW_SOURCE,  IDC_SOURCE_TREE,   IDC_SNAPSHOT_TREE};

std::vector<int> EnabledJobControls(const CTarvikDlg& dialog)
{
    std::vector<int> enabled;
    // Walking kJobControls fixes the order, so the result compares directly with the ready sets,
    // which must list their ids in that same order.
    for (const int id : kJobControls)
        if (IsEnabled(dialog, id))
            enabled.push_back(id);
    return enabled;
}

// isHidden looks at the control's own state, so a control not hidden itself counts as shown even
// while its dialog is not visible.
bool IsShown(const CDialog& dialog, int id) { return !dialog.GetDlgItem(id)->isHidden(); }
