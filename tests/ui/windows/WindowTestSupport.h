#pragma once
// Helpers of the window tests: the main window opened as a user would see
// it, waiting for its jobs, and snapshot files made for it.

#include <QAbstractButton>
#include <QTest>
#include <memory>
#include <string_view>
#include <vector>

#include "tests/support/TempTree.h"
#include "ui/dialog/QtText.h"
#include "ui/windows/TarvikDlg.h"

// Shown, with the initialisation done; the command line as the program would get it.
std::unique_ptr<CTarvikDlg> OpenMainWindow(const CString& commandLine = {});

// Clicks control `id` of the dialog with the mouse.
void ClickControl(CDialog& dialog, int id);

// True once the window has handled the final report of its job: the job's
// thread has ended, the progress controls are hidden and "*" is enabled again
// (every completion enters a stage that enables it).
bool WaitForJobEnd(CTarvikDlg& dialog, int timeoutMs = 60000);

// Saves a snapshot of `folder` (relative to the tree) as the file `file` (relative).
CString MakeSnapshotFile(const TempTree& tree, std::string_view folder, std::string_view file);

// The log's lines without their time stamps.
QStringList LogTexts(const CTarvikDlg& dialog);

// Saves a picture of the window for a person to look at (in TARVIK_SCREENSHOTS); its path, or empty.
QString SaveScreenshot(QWidget& window, const QString& name);

QString ControlText(const CDialog& dialog, int id);
bool IsEnabled(const CDialog& dialog, int id);
bool IsShown(const CDialog& dialog, int id);

// The job controls as the user meets them, in the window's order, named
// here rather than taken from the window: a control the window leaves out
// of its list then shows up as enabled where it should not be.
extern const std::vector<int> kJobControls;
// What a stage that is ready for the next job enables: all but "Сравнить",
// "Сохранить" and the changes view.
extern const std::vector<int> kReadySet;
// The ready set when both tables can be compared.
extern const std::vector<int> kReadySetWithCompare;
// The job controls of the window that are enabled, in the order of kJobControls.
std::vector<int> EnabledJobControls(const CTarvikDlg& dialog);
