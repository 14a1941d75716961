/*
 * Brings a real main window to the state the save tests start from, then reads back what a save
 * left behind. The two window builders queue chooser answers, click the buttons and wait out each
 * job, aborting through qFatal when a step fails, so a test gets a window whose comparison has
 * ended. Saving runs a modal dialog, so its driver is scheduled before the click that opens it.
 * The remaining helpers turn the log, the worker's errors, the questions and the folders into
 * plain values to compare.
 */
#include "tests/ui/windows/SaveTestSupport.h"

#include <QTimer>
#include <filesystem>

#include "tests/support/RecordingTarget.h"

std::unique_ptr<CTarvikDlg> ComparedWindow(const TempTree& tree, CScriptedPrompts& prompts)
{
    tree.Folder("snaps");
    const CString file = MakeSnapshotFile(tree, "target", "snaps/work.fsi");
    // The quoted path is the window's command line, so the load starts without a click and the
    // first wait is for that job.
    auto window = OpenMainWindow(u"\"" + file + u"\"");
    if (!WaitForJobEnd(*window))
        qFatal("the snapshot was not loaded");
    prompts.AnswerFolder(tree.Text("source"));
    ClickControl(*window, IDC_BROWSE_SOURCE);
    if (!WaitForJobEnd(*window))
        qFatal("the source was not scanned");
    ClickControl(*window, IDC_COMPARE);
    if (!WaitForJobEnd(*window))
        qFatal("the comparison did not end");
    return window;
}

std::unique_ptr<CTarvikDlg> FolderSnapshotWindow(const TempTree& tree, CScriptedPrompts& prompts)
{
    tree.Folder("snaps");
    auto window = OpenMainWindow();
    prompts.AnswerFolder(tree.Text("target"));
    prompts.AnswerMessage(IDNO);  // "Сохранить список?"
    ClickControl(*window, IDC_NEW_SNAPSHOT);
    if (!WaitForJobEnd(*window))
        qFatal("the snapshot was not taken");
    prompts.AnswerFolder(tree.Text("source"));
    ClickControl(*window, IDC_BROWSE_SOURCE);  // the comparison follows
    // One wait covers both the scan and the comparison that follows it. The operation is checked
    // too, because a wait that ended after the scan alone would otherwise pass.
    if (!WaitForJobEnd(*window) || window->m_Worker.GetOp() != OP_COMPARE)
        qFatal("the comparison did not end");
    return window;
}

void DriveCopyDialog(CTarvikDlg& window, const Driver& driver)
{
    // The zero timer fires from whichever event loop runs next, and re-arms itself until the copy
    // dialog is visible. The driver is captured by value because it is called after this function
    // has returned.
    QTimer::singleShot(0, &window, [&window, driver] {
        auto* dialog = window.findChild<CCopyDlg*>();
        if (!dialog || !dialog->isVisible())
            return DriveCopyDialog(window, driver);
        driver(*dialog);
    });
}

void Save(CTarvikDlg& window, CScriptedPrompts& prompts, const TempTree& tree, const Driver& driver)
{
    prompts.AnswerFolder(tree.Text("transfer"));
    DriveCopyDialog(window, driver);
    ClickControl(window, IDC_SAVE);
}

QStringList LinesAfter(const CTarvikDlg& window, int lines) { return LogTexts(window).mid(lines); }

QStringList ErrorTexts(const CWorker& worker)
{
    QStringList texts;
    for (const CString& line : worker.State().m_Errors)
        texts << ToQString(line);
    return texts;
}

std::vector<CString> MessagesAsked(const CScriptedPrompts& prompts)
{
    std::vector<CString> texts;
    for (const auto& question : prompts.Questions())
        if (question.m_kind == CScriptedPrompts::Kind::Message)
            texts.push_back(question.m_strText);
    return texts;
}

std::set<std::string> Entries(const TempTree& tree, const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path(folder)))
        names.insert(entry.path().filename().string());
    return names;
}

bool Describes(const TempTree& tree, const std::string& file, const std::string& folder)
{
    CWorker worker;
    RunJob(worker, OP_LOAD_SNAPSHOT, tree.Text(file));
    RunJob(worker, OP_SCAN_SOURCE, tree.Text(folder));
    RunJob(worker, OP_COMPARE, {});
    // Count 0 is the snapshot's entries and count 3 the source's.
    return worker.GetCount(0) == worker.GetCount(3) && worker.State().m_CopyList.IsEmpty() && worker.State().m_DeleteList.IsEmpty();
}

bool DescribesTheSource(const TempTree& tree, const std::string& file) { return Describes(tree, file, "source"); }

QString ApplyLineOf(const CTarvikDlg& window, const TempTree& tree)
{
    return "Чтобы применить передачу на целевом компьютере, выполните: tarvik-cli apply '" +
           ToQString(tree.Text("transfer")) + "' '" + ToQString(window.m_Worker.GetSnapshotPath()) + "'";
}
