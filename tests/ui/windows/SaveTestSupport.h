#pragma once
// Helpers of the tests of "Сохранить": a main window that has compared a
// changed source with its snapshot, the copy dialog driven from inside its
// modal loop, and what the log, the questions and the folders show after.

#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TempTree.h"
#include "tests/ui/dialog/ScriptedPrompts.h"
#include "tests/ui/windows/WindowTestSupport.h"
#include "ui/windows/CopyDlg.h"

using Driver = std::function<void(CCopyDlg&)>;

// The main window after comparing source/ with the snapshot file of target/
// (snaps/work.fsi).
std::unique_ptr<CTarvikDlg> ComparedWindow(const TempTree& tree, CScriptedPrompts& prompts);
// The main window after "*" on target/ (its list not saved) and comparing
// source/ with that folder snapshot.
std::unique_ptr<CTarvikDlg> FolderSnapshotWindow(const TempTree& tree, CScriptedPrompts& prompts);

// Runs `driver` on the copy dialog once it is up, from inside its modal loop.
void DriveCopyDialog(CTarvikDlg& window, const Driver& driver);
// "Сохранить" with the transfer folder chosen and OK clicked (or `driver`).
void Save(CTarvikDlg& window, CScriptedPrompts& prompts, const TempTree& tree,
          const Driver& driver = [](CCopyDlg& dialog) { ClickControl(dialog, IDOK); });

QStringList LinesAfter(const CTarvikDlg& window, int lines);
QStringList ErrorTexts(const CWorker& worker);
std::vector<CString> MessagesAsked(const CScriptedPrompts& prompts);
std::set<std::string> Entries(const TempTree& tree, const std::string& folder);

// True when the snapshot file describes `folder` as it is now: comparing
// them finds nothing to copy and nothing to delete.
bool Describes(const TempTree& tree, const std::string& file, const std::string& folder);
bool DescribesTheSource(const TempTree& tree, const std::string& file);

inline const QString kUpdateQuestion = QStringLiteral("Обновить снимок ?");

// The line after a copy's outcome that tells how to apply the transfer.
QString ApplyLineOf(const CTarvikDlg& window, const TempTree& tree);
