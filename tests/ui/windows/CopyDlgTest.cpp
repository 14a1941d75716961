// The copy dialog on its own, over a worker that has compared two real
// folders: its template, its states, the destination it makes, and pause
// and stop acting on a real copy.

#include <QCheckBox>
#include <QRegularExpression>
#include <QLabel>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <optional>

#include "engine/ReservedNames.h"
#include "tests/ui/dialog/ScriptedPrompts.h"
#include "tests/ui/windows/CopyDlgTestSupport.h"
#include "tests/ui/windows/WindowTestSupport.h"
#include "ui/dialog/BrowseForFolder.h"
#include "ui/windows/CopyDlg.h"

namespace {

// One expected entry of the template. Its id, text, rectangle and enabled state are compared with
// the loaded control at the same position.
struct Control {
    int id;
    const char* kind;
    QString text;
    QRect rect;
    bool enabled;
};

// target/ and source/ compared on a worker, and the copy dialog over it as
// the main window opens it. What the copy uses (the clock, the prompts) is
// made before the dialog and goes after it.
struct CopyDialogFixture {
    // Real runs the copy without a gate, Paced with one that does not hold, and Held with one that
    // stops the copy until it is released.
    enum class Clock { Real, Paced, Held };  // as CCopyGate(false), CCopyGate(true)

    // With `changed` < 0 nothing is compared: the worker is as made.
    explicit CopyDialogFixture(int changed = -1, int removed = 0, Clock clock = Clock::Real)
    {
        // Zero is not the same as a negative count: the folders are then made and compared, but
        // without a changed file.
        if (changed >= 0) {
            MakeTransferTrees(tree, changed, removed);
            Compare(worker, tree);
        }
        // The gate is built in place, and only when asked for; with Real the optional stays empty,
        // so only tests that chose Held or Paced may use it.
        if (clock != Clock::Real)
            gate.emplace(clock == Clock::Held);
    }

    // The dialog gets plain pointers, so the worker and the views must outlive it. They have to be
    // set before Create or DoModal.
    void Attach(CCopyDlg& copyDialog)
    {
        copyDialog.m_pWorker = &worker;
        copyDialog.m_pViews = &views;
    }

    // Opened without waiting, in place of the one before; the chooser's answers must be set.
    CCopyDlg& Open()
    {
        // The old dialog is destroyed first. Assigning the new one directly would build it while
        // the old one was still alive on the same worker.
        dialog.reset();
        dialog = std::make_unique<CCopyDlg>();
        Attach(*dialog);
        // Only a dialog that cannot be made ends the run. A cancelled chooser does not: Create
        // still succeeds and leaves the dialog hidden with IDCANCEL as its result.
        if (!dialog->Create())
            qFatal("the copy dialog could not be made: %s", qPrintable(dialog->TemplateError()));
        return *dialog;
    }

    // In the order of need: the dialog goes first, with its copy stopped.
    TempTree tree;
    // Members are destroyed in reverse order, so the dialog goes before the prompts, the gate, the
    // views and the worker it uses. The views take the worker in their constructor and must stay
    // below it.
    CWorker worker;
    CResultModels views{worker};
    std::optional<CCopyGate> gate;
    CScriptedPrompts prompts;
    std::unique_ptr<CCopyDlg> dialog;
};

// Waiting this way keeps the event loop running, which the dialog needs to learn that its copy has
// ended. The 60000 ms are only an upper bound; the wait ends as soon as the dialog is hidden.
bool WaitForClose(CCopyDlg& dialog) { return QTest::qWaitFor([&] { return dialog.isHidden(); }, 60000); }

QString LabelText(const CDialog& dialog, int id) { return dialog.GetItem<QLabel>(id)->text(); }

// The compression box and the pause button are missing on purpose: one needs the single-file box
// ticked, the other a running copy.
const std::vector<int> kChoosingEnabled{IDOK,           IDCANCEL,         IDC_COPY_BROWSE, IDC_COPY_DEST_FOLDER,
                                        IDC_COPY_DELETE_SCRIPT, IDC_COPY_ONE_FILE};
// During a copy the user can only pause or cancel; the destination and the options are fixed by
// then.
const std::vector<int> kCopyingEnabled{IDCANCEL, IDC_COPY_PAUSE};
const std::vector<int> kStateControls{IDOK,           IDCANCEL,          IDC_COPY_BROWSE,   IDC_COPY_DEST_FOLDER,
                                      IDC_COPY_DELETE_SCRIPT, IDC_COPY_ONE_FILE, IDC_COPY_COMPRESS, IDC_COPY_PAUSE};

// Checks both ways: a listed control must be enabled and each other one in kStateControls
// disabled. With kCopyingEnabled, two of the eight must be on and six off.
bool EnabledAreExactly(const CDialog& dialog, const std::vector<int>& enabled)
{
    for (const int id : kStateControls) {
        const bool expected = std::find(enabled.begin(), enabled.end(), id) != enabled.end();
        if (IsEnabled(dialog, id) != expected) {
            // Names the state the control was found in, the opposite of the expected one, as
            // QVERIFY alone would not tell which control failed.
            qWarning("control %d is %s", id, expected ? "disabled" : "enabled");
            return false;
        }
    }
    return true;
}

}  // namespace

class CopyDlgTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test, so the chooser does not start from a folder that an earlier test
    // left behind.
    void init() { ForgetLastFolderForTests(); }

    // Works on the parsed template alone; no dialog is created and nothing is compared or copied.
    void TemplateHoldsEveryControlInTabOrder()
    {
        QString error;
        const auto dialog = LoadDialogTemplate(IDD_COPY_DIALOG, &error);
        QVERIFY2(dialog, qPrintable(error));
        QCOMPARE(dialog->m_strCaption, QStringLiteral("Копирование"));
        QCOMPARE(dialog->m_rect.size(), QSize(316, 153));
        QVERIFY(dialog->Has("modalframe") && dialog->Has("sysmenu") && dialog->Has("caption"));
        const std::vector<Control> expected{
            {1, "button", "OK", {151, 132, 50, 14}, true},
            {2, "button", "Отмена", {259, 132, 50, 14}, true},
            {1008, "label", "текущий файл:", {7, 77, 302, 8}, true},
            {1015, "progress", "", {7, 87, 302, 14}, true},
            {1009, "label", "Общий прогресс:", {7, 103, 302, 8}, true},
            {1021, "progress", "", {7, 113, 302, 14}, true},
            {1006, "checkbox", "Создать скрипт удаления", {7, 38, 105, 10}, true},
            {1007, "checkbox", "Всё в один файл", {7, 50, 71, 10}, true},
            {1022, "checkbox", "Использовать сжатие", {7, 62, 90, 10}, false},
            {1016, "button", "Пауза", {205, 132, 50, 14}, false},
            {1023, "edit", "", {7, 20, 282, 14}, true},
            {-1, "label", "Копировать измененные и новые файлы в:", {7, 7, 147, 8}, true},
            {1010, "button", "...", {292, 20, 17, 14}, true},
        };
        // Compared first, because the loop uses one index for both lists and would read past the
        // shorter one.
        QCOMPARE(dialog->m_controls.size(), expected.size());
        // Position matters as well as content: tab order follows the template, so two swapped
        // controls fail here.
        for (size_t i = 0; i < expected.size(); ++i) {
            const ControlTemplate& control = dialog->m_controls[i];
            QCOMPARE(control.m_nId, expected[i].id);
            QCOMPARE(control.m_strText, expected[i].text);
            QCOMPARE(control.m_rect, expected[i].rect);
            QCOMPARE(!control.Has("disabled"), expected[i].enabled);
        }
        QVERIFY(dialog->Find(IDOK)->Has("default"));
        QCOMPARE(dialog->Find(IDC_COPY_DEST_FOLDER)->m_kind, ControlKind::Edit);
        QCOMPARE(dialog->Find(IDC_COPY_FILE_PROGRESS)->m_kind, ControlKind::ProgressBar);
        QCOMPARE(dialog->Find(IDC_COPY_ONE_FILE)->m_kind, ControlKind::CheckBox);
    }

    void OpensInTheChoosingStateOnTheChosenFolder()
    {
        CopyDialogFixture f(1);
        f.prompts.AnswerFolder(f.tree.Text("transfer"));
        CCopyDlg& dialog = f.Open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Opening the dialog brings up the folder chooser by itself, exactly once.
        QCOMPARE(f.prompts.Questions().size(), size_t{1});
        QCOMPARE(f.prompts.Questions()[0].m_strTitle, CString(u"Выбор директории"));
        QVERIFY(f.prompts.Questions()[0].m_bNewFolderAllowed);  // OK makes it
        QCOMPARE(ControlText(dialog, IDC_COPY_DEST_FOLDER), ToQString(f.tree.Text("transfer")));
        QVERIFY(EnabledAreExactly(dialog, kChoosingEnabled));
        QVERIFY(dialog.GetItem<QCheckBox>(IDC_COPY_DELETE_SCRIPT)->isChecked());
        // Both archive boxes start unchecked; compression is greyed out, and cleared, without one file.
        auto* const oneFile = dialog.GetItem<QCheckBox>(IDC_COPY_ONE_FILE);
        auto* const compress = dialog.GetItem<QCheckBox>(IDC_COPY_COMPRESS);
        QVERIFY(!oneFile->isChecked() && !compress->isChecked());
        // Ticking the single-file box frees the compression box. Clearing it again must also clear
        // the tick just set there, or a disabled box would still ask for compression.
        oneFile->click();
        QVERIFY(compress->isEnabled());
        compress->click();
        oneFile->click();
        QVERIFY(!compress->isEnabled() && !compress->isChecked());
        QVERIFY(EnabledAreExactly(dialog, kChoosingEnabled));
        QCOMPARE(LabelText(dialog, IDC_COPY_CURRENT_FILE), QString());  // the template's text never shows
        // Both bars run from 0 to 1000, so progress is told in thousandths and 1000 is a full bar.
        QCOMPARE(dialog.m_TotalProgress->maximum(), 1000);
        QCOMPARE(dialog.m_FileProgress->maximum(), 1000);
        QVERIFY(!f.tree.Exists("transfer"));  // made only by OK
        // Tab goes through the controls in template order.
        std::vector<QWidget*> chain;
        // The focus chain is a ring, so the walk ends when it is back at the dialog. Widgets that
        // are not among the dialog's controls, such as inner parts of a control, are passed over.
        for (QWidget* widget = dialog.nextInFocusChain(); widget != &dialog; widget = widget->nextInFocusChain())
            if (std::find(dialog.Controls().begin(), dialog.Controls().end(), widget) != dialog.Controls().end())
                chain.push_back(widget);
        QVERIFY(chain == dialog.Controls());
    }

    void ACancelledChooserAtTheStartClosesTheDialogUnseen()
    {
        CopyDialogFixture f;
        f.prompts.AnswerFolder({});
        CCopyDlg& dialog = f.Open();
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.result(), IDCANCEL);

        // The modal form too: DoModal returns at once, nothing is shown.
        CScriptedPrompts again;
        // A second script serves the modal dialog, since the single answer of the first one is
        // already used up.
        again.AnswerFolder({});
        CCopyDlg modal;
        f.Attach(modal);
        QCOMPARE(modal.DoModal(), IDCANCEL);
        QCOMPARE(again.Unexpected(), 0);
    }

    void BrowseCancelledEmptiesTheFieldAndOkAsksAgainThenCopiesIntoANewFolder()
    {
        // The paced clock makes the progress reports predictable, which the checks on the bar, the
        // rate and the label depend on.
        CopyDialogFixture f(2, 0, CopyDialogFixture::Clock::Paced);
        f.prompts.AnswerFolder(f.tree.Text("first"));
        f.prompts.AnswerFolder({});                            // "..." cancelled
        f.prompts.AnswerFolder(f.tree.Text("new/deep/transfer"));  // asked again by OK
        CCopyDlg& dialog = f.Open();
        // The first chooser put "first" into the field; the cancel here must clear it instead of
        // leaving the old folder for OK to use.
        ClickControl(dialog, IDC_COPY_BROWSE);
        QCOMPARE(ControlText(dialog, IDC_COPY_DEST_FOLDER), QString());
        // With the field empty, OK opens the chooser for the third time and goes straight on to
        // copy into its answer.
        ClickControl(dialog, IDOK);
        QVERIFY(WaitForClose(dialog));
        QCOMPARE(dialog.result(), IDOK);
        QCOMPARE(f.prompts.Questions().size(), size_t{3});
        QCOMPARE(f.prompts.Unexpected(), 0);
        QVERIFY(!dialog.CopyStopped());
        QVERIFY(!f.worker.IsRunning());
        // Both changed files were copied; the same counter is 1 after a copy of one file and 0
        // when none was made.
        QCOMPARE(f.worker.GetCount(9), 2);
        // The parents "new" and "new/deep" did not exist either, so the whole path has to be made.
        QCOMPARE(f.tree.Read("new/deep/transfer/d0/f0.txt"), f.tree.Read(SourceFile(0)));
        QCOMPARE(f.tree.Read("new/deep/transfer/d1/f1.txt"), f.tree.Read(SourceFile(1)));
        // A folder that was chosen and then given up leaves nothing on disk.
        QVERIFY(!f.tree.Exists("first"));
        // Every paced report was due: the bars went to their end, the label named a copied file.
        QCOMPARE(dialog.m_TotalProgress->value(), 1000);
        // A paced tick is a second: the bar gives the rate and the time left.
        const QString total = dialog.m_TotalProgress->text();
        // The rate may have one decimal after a comma and may be in bytes or KiB, as the sample
        // files are tiny. The time left must be exactly 0:00 once the bar is at 100%.
        QVERIFY2(QRegularExpression(QStringLiteral("^Копирование 100% · \\d+(,\\d)? (Б|КиБ)/с, осталось 0:00$"))
                     .match(total)
                     .hasMatch(),
                 qPrintable(total));
        QVERIFY(LabelText(dialog, IDC_COPY_CURRENT_FILE).endsWith(QStringLiteral(".txt")));
        QCOMPARE(ToQString(dialog.m_strDestFolder), ToQString(f.tree.Text("new/deep/transfer")));
    }

    void BothArchiveBoxesTickedWriteOneCompressedArchive()
    {
        CopyDialogFixture f(2, 0, CopyDialogFixture::Clock::Paced);
        f.prompts.AnswerFolder(f.tree.Text("transfer"));
        CCopyDlg& dialog = f.Open();
        // This box must come first: the compression box is disabled until it is ticked, and a
        // click on it would do nothing.
        ClickControl(dialog, IDC_COPY_ONE_FILE);
        ClickControl(dialog, IDC_COPY_COMPRESS);
        ClickControl(dialog, IDOK);
        QVERIFY(WaitForClose(dialog));
        QCOMPARE(dialog.result(), IDOK);
        QVERIFY(f.tree.Exists("transfer/Transfer.tar.zst"));
        // The files are in the archive only; no loose copy lies beside it.
        QVERIFY(!f.tree.Exists("transfer/d0/f0.txt"));
        QCOMPARE(dialog.m_TotalProgress->value(), 1000);
    }

    void AFolderThatCannotBeMadeIsSaidAndTheDialogStays()
    {
        CopyDialogFixture f(1);
        // A regular file cannot hold a folder, so making "blocker/transfer" fails whatever the
        // rights of the user running the test.
        f.tree.File("blocker", "a file where a folder should be");
        const CString destination = f.tree.Text("blocker/transfer");
        f.prompts.AnswerFolder(destination);
        f.prompts.AnswerMessage(IDOK);
        CCopyDlg& dialog = f.Open();
        ClickControl(dialog, IDOK);
        // One question is the chooser at the start, the other the error box.
        QCOMPARE(f.prompts.Questions().size(), size_t{2});
        const auto& box = f.prompts.Questions()[1];
        QCOMPARE(box.m_kind, CScriptedPrompts::Kind::Message);
        QCOMPARE(ToQString(box.m_strText), "не удалось создать папку:\n" + ToQString(destination));
        QCOMPARE(box.m_strTitle, CString(u"Ошибка"));
        QCOMPARE(box.m_nType, MB_OK | MB_ICONERROR);
        QVERIFY(dialog.isVisible());
        // After the failure the dialog is back in its choosing state, so another folder can be
        // entered without reopening it.
        QVERIFY(EnabledAreExactly(dialog, kChoosingEnabled));
        QVERIFY(!f.worker.IsRunning());
        QCOMPARE(f.worker.GetCount(9), 0);
    }

    // Relative to the program's working folder would be a folder the user never meant.
    void ARelativeFolderTypedInIsRefusedAndNothingIsMade()
    {
        CopyDialogFixture f(1);
        f.prompts.AnswerFolder(f.tree.Text("transfer"));
        f.prompts.AnswerMessage(IDOK);
        CCopyDlg& dialog = f.Open();
        // The process id makes the name unlikely to exist already in the working folder, where the
        // last check looks for it.
        const QString typed = QStringLiteral("relative-transfer-%1").arg(QCoreApplication::applicationPid());
        // Text set directly in the field goes round the chooser, so the check has to be made by
        // OK.
        dialog.GetItem<QLineEdit>(IDC_COPY_DEST_FOLDER)->setText(typed);
        ClickControl(dialog, IDOK);
        QCOMPARE(f.prompts.Questions().size(), size_t{2});
        const auto& box = f.prompts.Questions()[1];
        QCOMPARE(ToQString(box.m_strText), "Укажите папку назначения полным путём, от корня \"/\":\n" + typed);
        QCOMPARE(box.m_nType, MB_OK | MB_ICONERROR);
        QVERIFY(dialog.isVisible());
        QVERIFY(EnabledAreExactly(dialog, kChoosingEnabled));
        // A relative name is resolved against the working folder, which is exactly where a wrongly
        // made folder would appear.
        QVERIFY(!QFileInfo::exists(typed));
        QVERIFY(!f.worker.IsRunning());
    }

    void AFolderTheCopyRefusesIsNotMadeAndTheRefusalEndsTheDialog()
    {
        CopyDialogFixture f(1);
        // The destination lies within the source, which the copy turns down. Making it first would
        // already have changed the source.
        f.prompts.AnswerFolder(f.tree.Text("source/inside"));
        CCopyDlg& dialog = f.Open();
        ClickControl(dialog, IDOK);
        QVERIFY(WaitForClose(dialog));
        // The result is IDOK although nothing was copied: the job ran to its end, and the refusal
        // has to be read from the worker's state.
        QCOMPARE(dialog.result(), IDOK);
        QVERIFY(f.worker.State().m_bCopyRefused);
        QCOMPARE(f.worker.State().m_Errors.GetCount(), 1);
        QVERIFY(!f.tree.Exists("source/inside"));
    }

    // A transfer in the chosen folder that was not applied goes only when
    // the user says so: "Нет" keeps it and the dialog, "Да" replaces it.
    void APendingTransferInTheFolderIsReplacedOnlyWhenTheUserSaysSo()
    {
        CopyDialogFixture f(1, 0, CopyDialogFixture::Clock::Paced);
        // The manifest's name alone is enough to bring up the question; its content here is just a
        // text that can be recognised later.
        f.tree.File("transfer/RemoveFiles.tarvik-manifest", "an earlier transfer, never applied");
        f.prompts.AnswerFolder(f.tree.Text("transfer"));
        f.prompts.AnswerMessage(IDNO);
        f.prompts.AnswerMessage(IDYES);
        CCopyDlg& dialog = f.Open();
        ClickControl(dialog, IDOK);
        // The chooser and the warning; the first answer is "no", so the checks below expect that
        // nothing has moved.
        QCOMPARE(f.prompts.Questions().size(), size_t{2});
        const auto& box = f.prompts.Questions()[1];
        QCOMPARE(box.m_nType, MB_YESNO | MB_ICONWARNING);
        QCOMPARE(box.m_strTitle, ProgramName());
        QVERIFY(ToQString(box.m_strText).contains(ToQString(f.tree.Text("transfer")) + " лежит передача, которая ещё не применена"));
        QVERIFY(dialog.isVisible());
        QVERIFY(EnabledAreExactly(dialog, kChoosingEnabled));
        QVERIFY(!f.worker.IsRunning());
        QCOMPARE(f.tree.Read("transfer/RemoveFiles.tarvik-manifest"), std::string("an earlier transfer, never applied"));

        // The second OK asks again instead of remembering the refusal, and the folder in the field
        // is kept, so the chooser is not shown: three questions in all.
        ClickControl(dialog, IDOK);
        QVERIFY(WaitForClose(dialog));
        QCOMPARE(f.prompts.Questions().size(), size_t{3});
        QCOMPARE(f.prompts.Unexpected(), 0);
        QVERIFY(!f.worker.State().m_bCopyRefused);
        QCOMPARE(f.worker.GetCount(9), 1);
        QCOMPARE(f.tree.Read("transfer/d0/f0.txt"), f.tree.Read(SourceFile(0)));
    }

    void TheDeletionScriptBoxKeepsItsStateForTheNextCopy()
    {
        CopyDialogFixture f(1, 1, CopyDialogFixture::Clock::Paced);
        f.prompts.AnswerFolder(f.tree.Text("first"));
        {
            // The block ends the reference before the next Open destroys the dialog it refers to.
            CCopyDlg& dialog = f.Open();
            ClickControl(dialog, IDC_COPY_DELETE_SCRIPT);
            ClickControl(dialog, IDOK);
            QVERIFY(WaitForClose(dialog));
        }
        // The choice is stored in the worker's options, which outlive the dialog; that is how the
        // next dialog on the same worker comes to open with the box cleared.
        QVERIFY(!f.worker.Options().m_bDeleteScript);
        // One file is deleted in this sample, so a script would have been written had the box
        // stayed ticked. Both kinds are looked for.
        QVERIFY(!f.tree.Exists(std::string("first/") + "RemoveFiles.sh"));
        QVERIFY(!f.tree.Exists(std::string("first/") + "RemoveFiles.bat"));

        f.prompts.AnswerFolder(f.tree.Text("second"));
        CCopyDlg& dialog = f.Open();
        QVERIFY(!dialog.GetItem<QCheckBox>(IDC_COPY_DELETE_SCRIPT)->isChecked());
        ClickControl(dialog, IDC_COPY_DELETE_SCRIPT);
        ClickControl(dialog, IDOK);
        QVERIFY(WaitForClose(dialog));
        QVERIFY(f.worker.Options().m_bDeleteScript);
        QVERIFY(f.tree.Exists("second/RemoveFiles.sh"));
    }

    void CancelBeforeACopyClosesWithoutAQuestion()
    {
        CopyDialogFixture f(1);
        f.prompts.AnswerFolder(f.tree.Text("transfer"));
        CCopyDlg& dialog = f.Open();
        // Escape takes the same way out as the cancel button.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.result(), IDCANCEL);
        QCOMPARE(f.prompts.Questions().size(), size_t{1});
        QVERIFY(!dialog.CopyStopped());
        // A stop request must not be left on the worker when no copy was running.
        QVERIFY(!f.worker.IsStopRequested());
    }

    void CancelWhilePausedAsksThenStopsTheCopyAndWaitsForIt()
    {
        CopyDialogFixture f(3, 2, CopyDialogFixture::Clock::Held);
        f.prompts.AnswerFolder(f.tree.Text("transfer"));
        f.prompts.AnswerMessage(IDNO);
        f.prompts.AnswerMessage(IDYES);
        CCopyDlg& dialog = f.Open();
        ClickControl(dialog, IDOK);
        QVERIFY(EnabledAreExactly(dialog, kCopyingEnabled));
        // Only once the copy is known to be held is its state certain: running, at 0%, and with no
        // file copied yet.
        QVERIFY(f.gate->WaitUntilHeld());
        QCOMPARE(dialog.m_TotalProgress->text(), QStringLiteral("Копирование 0%"));
        ClickControl(dialog, IDC_COPY_PAUSE);
        QCOMPARE(ControlText(dialog, IDC_COPY_PAUSE), QStringLiteral("Продолжить"));
        QCOMPARE(dialog.m_TotalProgress->text(), QStringLiteral("Пауза"));
        QVERIFY(f.worker.IsPaused());
        // Let go, the copy holds at its next check point, before its first file.
        f.gate->Release();

        // The first answer is "no": the dialog stays, the copy goes on being paused, and no stop
        // reaches the worker.
        ClickControl(dialog, IDCANCEL);
        QCOMPARE(f.prompts.Questions().size(), size_t{2});
        QCOMPARE(ToQString(f.prompts.Questions()[1].m_strText), QStringLiteral("Текущая операция не завершена.\nПрервать операцию ?"));
        QCOMPARE(f.prompts.Questions()[1].m_nType, MB_YESNO);
        QCOMPARE(f.prompts.Questions()[1].m_strTitle, ProgramName());
        QVERIFY(dialog.isVisible());
        QVERIFY(f.worker.IsRunning());
        QVERIFY(f.worker.IsPaused());
        QVERIFY(!f.worker.IsStopRequested());

        // The second answer is "yes". The click returns only after the job has ended, so the
        // checks need no waiting.
        ClickControl(dialog, IDCANCEL);
        // Closed at once, with the job's thread ended: nothing else can start on the f.worker meanwhile.
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.result(), IDCANCEL);
        QVERIFY(dialog.CopyStopped());
        QVERIFY(!f.worker.IsRunning());
        // The stop also lifts the pause; a worker left paused would hold up its next job.
        QVERIFY(!f.worker.IsPaused());
        QVERIFY(!f.worker.State().m_bTransferComplete);
        QCOMPARE(f.worker.GetCount(9), 0);
        QVERIFY(!f.tree.Exists("transfer/d0/f0.txt"));
        // The deletions wait for a complete transfer.
        QVERIFY(f.worker.State().m_Errors.GetCount() >= 1);
        // The note on the postponed deletions comes last in the error list. The count is checked
        // first because the index is count minus one.
        QVERIFY(ToQString(f.worker.State().m_Errors.GetAt(f.worker.State().m_Errors.GetCount() - 1)).startsWith("Удаление отложено"));
        // The removed files lie in folders whose names begin with "d", so this text would be in
        // the script if it deleted one of them.
        QVERIFY(!QString::fromStdString(f.tree.Read("transfer/RemoveFiles.sh")).contains("rm -f -- 'd"));
    }
};

// Provides main and the application object; the moc output is included below it because the test
// class is defined in this source file.
QTEST_MAIN(CopyDlgTest)
#include "CopyDlgTest.moc"
