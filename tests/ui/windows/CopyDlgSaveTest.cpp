// "Сохранить" in the main window on real folders: the copy dialog, the
// outcome lines, and the snapshot update with its one backup, offered only
// when the target can take the whole transfer.

#include <QTest>
#include <cstdlib>

#include "tests/ui/windows/CopyDlgTestSupport.h"
#include "tests/ui/windows/SaveTestSupport.h"
#include "transfer/TransferOutcome.h"
#include "ui/dialog/BrowseForFolder.h"


// Each case builds its folders with MakeTransferTrees, opens a window that has already compared
// them, queues the answers and then saves. The answers have to be queued before the click, because
// the questions come up while Save is still running. What is checked afterwards is the log, the
// questions asked and the files on disk.
class CopyDlgSaveTest : public QObject {
    Q_OBJECT

private slots:
    // Qt calls this before every test function and every data row, so a folder remembered by one
    // case does not reach the next.
    void init() { ForgetLastFolderForTests(); }

    void aWholeCopyOffersTheUpdateThatKeepsOneBackup_data()
    {
        QTest::addColumn<bool>("earlierBackup");
        QTest::newRow("first update") << false;
        QTest::newRow("a backup from an earlier update") << true;
    }
    void aWholeCopyOffersTheUpdateThatKeepsOneBackup()
    {
        QFETCH(bool, earlierBackup);
        TempTree tree;
        MakeTransferTrees(tree, 5);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        // The older backup has a text of its own, so the comparison of ~work.fsi with `before`
        // fails if it is left in place instead of being replaced.
        if (earlierBackup)
            tree.File("snaps/~work.fsi", "an older snapshot");
        const std::string before = tree.Read("snaps/work.fsi");
        // The count before the save is also the index of the first line the save adds.
        const int lines = window->GetLog().GetLineCount();
        prompts.AnswerMessage(IDYES);
        Save(*window, prompts, tree);

        QCOMPARE(LinesAfter(*window, lines).value(0), QStringLiteral("Копирование успешно завершено. Скопировано файлов: 5"));
        QVERIFY(window->GetLog().GetLineText(lines).GetLength() > 30);  // time-stamped
        QCOMPARE(MessagesAsked(prompts), std::vector<CString>{FromQString(kUpdateQuestion)});
        const auto& question = prompts.Questions().back();
        QCOMPARE(question.m_nType, MB_YESNO);
        QCOMPARE(question.m_strTitle, ProgramName());
        // The update is a job of its own that starts after the answer, so the files may be looked
        // at only once it has ended.
        QVERIFY(WaitForJobEnd(*window));
        QCOMPARE(prompts.Unexpected(), 0);

        // The backup must be the previous snapshot byte for byte, in both rows: only one earlier
        // generation is kept.
        QCOMPARE(tree.Read("snaps/~work.fsi"), before);
        QVERIFY(tree.Read("snaps/work.fsi") != before);
        QVERIFY(DescribesTheSource(tree, "snaps/work.fsi"));
        // Each snapshot with its modes beside it.
        QCOMPARE(Entries(tree, "snaps"),
                 (std::set<std::string>{"work.fsi", "work.fsi.posix", "~work.fsi", "~work.fsi.posix"}));
        QVERIFY(LogTexts(*window).contains("Снимок обновлён: " + ToQString(tree.Text("snaps/work.fsi")) +
                                           ", прежний сохранён как " + ToQString(tree.Text("snaps/~work.fsi"))));
    }

    void theTransferAppliedToTheTargetLeavesNothingToCopy()
    {
        TempTree tree;
        // Two changed files and two removed ones, so the target needs both the copied content and
        // the deletion script to catch up.
        MakeTransferTrees(tree, 2, 2);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        prompts.AnswerMessage(IDYES);
        Save(*window, prompts, tree);
        QVERIFY(WaitForJobEnd(*window));
        // The snapshot already describes the source while the target is still old. Without this
        // check the match after applying the transfer would prove nothing.
        QVERIFY(!Describes(tree, "snaps/work.fsi", "target"));

        // On the target, as the README says: the transfer's content into the folder, then its script.
        const std::string apply = "cp -a '" + tree.Path("transfer") + "/.' '" + tree.Path("target") + "' && sh '" +
                                  tree.Path("target/RemoveFiles.sh") + "' >/dev/null";
        // "/." copies what is in the transfer folder, not the folder itself, and && runs the
        // script only if that copy succeeded. A zero result therefore means that both steps
        // worked.
        QCOMPARE(std::system(apply.c_str()), 0);
        QVERIFY(Describes(tree, "snaps/work.fsi", "target"));
        // The script came into the target with the rest of the transfer and must not stay there,
        // or the target would hold an entry the snapshot does not know.
        QVERIFY(!tree.Exists("target/RemoveFiles.sh"));
    }

    void theNextComparisonStartsFromTheUpdatedSnapshot_data()
    {
        QTest::addColumn<bool>("folderSnapshot");
        QTest::newRow("snapshot file") << false;
        QTest::newRow("folder snapshot saved as a file") << true;
    }
    void theNextComparisonStartsFromTheUpdatedSnapshot()
    {
        QFETCH(bool, folderSnapshot);
        TempTree tree;
        MakeTransferTrees(tree, 3, 1);
        CScriptedPrompts prompts;
        // In the second row the snapshot is the target folder itself, so there is no snapshot file
        // yet and the update has to ask for one.
        const auto window = folderSnapshot ? FolderSnapshotWindow(tree, prompts) : ComparedWindow(tree, prompts);
        const std::string name = folderSnapshot ? "snaps/new.fsi" : "snaps/work.fsi";
        const CString file = tree.Text(name);
        prompts.AnswerMessage(IDYES);
        // A snapshot that came from a file is updated in place and asks for no file name, so this
        // answer is queued for the folder row only.
        if (folderSnapshot)
            prompts.AnswerFile(file);
        Save(*window, prompts, tree);
        QVERIFY(WaitForJobEnd(*window));
        QVERIFY(DescribesTheSource(tree, name));

        // The window holds the snapshot as the file now has it, not the one the transfer was made from.
        QCOMPARE(ControlText(*window, IDC_SNAPSHOT_PATH), ToQString(file));
        // The window must be ready for another comparison without the snapshot being loaded again
        // by hand.
        QVERIFY(IsEnabled(*window, IDC_COMPARE));
        ClickControl(*window, IDC_COMPARE);
        QVERIFY(WaitForJobEnd(*window));
        // The source has not changed since the transfer, so comparing it with the updated snapshot
        // leaves both counters at zero. Had the window kept the old snapshot, the three changed
        // files and the removed one would turn up again.
        QCOMPARE(window->m_Worker.GetCount(6), 0);
        QCOMPARE(window->m_Worker.GetCount(7), 0);
        QCOMPARE(prompts.Unexpected(), 0);
    }

    void aStepOfTheUpdateThatFailsIsNamedAndTheSnapshotStays()
    {
        TempTree tree;
        MakeTransferTrees(tree, 1);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        // A folder with a file in it now stands where the backup belongs, so the backup step
        // cannot put a file there and fails. It is made after the comparison, which is not
        // affected by it.
        tree.File("snaps/~work.fsi/a folder in the backup's place");
        const std::string before = tree.Read("snaps/work.fsi");
        // Answers are used in the order they are queued: the first agrees to the update, the
        // second declines to try the failed step again.
        prompts.AnswerMessage(IDYES);
        prompts.AnswerMessage(IDNO);  // no retry
        Save(*window, prompts, tree);
        QVERIFY(WaitForJobEnd(*window));
        QCOMPARE(prompts.Unexpected(), 0);

        const QString last = LogTexts(*window).last();
        // Only the beginning is compared, since the error number and its text come from the
        // system.
        QVERIFY2(last.startsWith("Снимок не обновлён: " + ToQString(tree.Text("snaps/work.fsi")) + " - Ошибка "),
                 qPrintable(last));
        QCOMPARE(tree.Read("snaps/work.fsi"), before);
        // The failed update adds nothing: there is no ~work.fsi.posix, and ~work.fsi is still the
        // folder made above.
        QCOMPARE(Entries(tree, "snaps"), (std::set<std::string>{"work.fsi", "work.fsi.posix", "~work.fsi"}));
        QVERIFY(tree.Exists("snaps/~work.fsi/a folder in the backup's place"));
    }

    void aCancelledChooserLogsNothing()
    {
        TempTree tree;
        MakeTransferTrees(tree, 1);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        const int lines = window->GetLog().GetLineCount();
        // An empty path is how the scripted chooser reports a cancel. Save is not used here, as no
        // copy dialog stays open to be driven.
        prompts.AnswerFolder({});
        ClickControl(*window, IDC_SAVE);
        QCOMPARE(window->GetLog().GetLineCount(), lines);
        // The last operation is still the comparison, which shows that no copy job was started.
        QCOMPARE(window->m_Worker.GetOp(), OP_COMPARE);
        QVERIFY(MessagesAsked(prompts).empty());
        QVERIFY(window->findChild<CCopyDlg*>() == nullptr);  // gone with its outcome
    }

    void aCopyWithErrorsLogsThemAndKeepsTheSnapshot_data()
    {
        QTest::addColumn<int>("vanished");
        QTest::addColumn<int>("copied");
        QTest::newRow("two errors, three copied") << 2 << 3;
        QTest::newRow("errors only") << 5 << 0;
    }
    void aCopyWithErrorsLogsThemAndKeepsTheSnapshot()
    {
        QFETCH(int, vanished);
        QFETCH(int, copied);
        TempTree tree;
        MakeTransferTrees(tree, 5);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        // Files are removed from the highest index down: with 2 vanished, files 4 and 3 go and 0
        // to 2 remain, giving three copied. With 5 vanished nothing is left to copy.
        for (int k = 0; k < vanished; ++k)
            tree.Remove(SourceFile(4 - k));  // gone between the comparison and the copy
        const std::string before = tree.Read("snaps/work.fsi");
        const int lines = window->GetLog().GetLineCount();
        // No answer for an update question is queued, because a copy with errors must not lead to
        // one.
        Save(*window, prompts, tree);

        // Each vanished file counts as one error.
        QCOMPARE(window->m_Worker.State().m_Errors.GetCount(), vanished);
        QStringList expected{"Во время копирования возникли проблеммы."};
        // The line with the number of copied files is left out when nothing was copied, as in the
        // row with 5 errors.
        if (copied > 0)
            expected << "Скопировано файлов: " + QString::number(copied);
        expected << "Количество ошибок: " + QString::number(vanished);
        // The order matters: the summary and its counts, then the text of each error, then the
        // line on how to apply the transfer.
        expected << ErrorTexts(window->m_Worker) << ApplyLineOf(*window, tree);
        const QStringList logged = LinesAfter(*window, lines);
        QCOMPARE(logged.mid(0, expected.size()), expected);
        // Exactly one line follows the expected ones, the one telling why the snapshot was not
        // updated. With two errors and three copied files that line comes right after the apply
        // line.
        QCOMPARE(logged.size(), expected.size() + 1);
        QVERIFY(logged.last().startsWith("Снимок не обновлён: "));
        QVERIFY(MessagesAsked(prompts).empty());
        QCOMPARE(tree.Read("snaps/work.fsi"), before);
        QVERIFY(!tree.Exists("snaps/~work.fsi"));
        // Saving again must stay possible, since the comparison is still there and the user may
        // mend the cause and retry.
        QVERIFY(IsEnabled(*window, IDC_SAVE));
    }

    void aTransferThatOnlyDeletesOffersTheUpdate()
    {
        TempTree tree;
        // No changed files and two removed ones: the transfer consists of the deletion script
        // alone.
        MakeTransferTrees(tree, 0, 2);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        const int lines = window->GetLog().GetLineCount();
        prompts.AnswerMessage(IDYES);
        Save(*window, prompts, tree);

        // The first line counts the objects that the script will delete and takes the place of the
        // usual success line.
        QCOMPARE(LinesAfter(*window, lines),
                 (QStringList{"Копировать нечего. Скрипт удаления удалит объектов: 2", ApplyLineOf(*window, tree)}));
        QCOMPARE(MessagesAsked(prompts), std::vector<CString>{FromQString(kUpdateQuestion)});
        QVERIFY(WaitForJobEnd(*window));
        QVERIFY(DescribesTheSource(tree, "snaps/work.fsi"));
        // An update after such a transfer keeps a backup just as one after a copy does.
        QVERIFY(tree.Exists("snaps/~work.fsi"));
    }

    // An empty or wrong source folder would empty the target: the window
    // says so before it asks about the update.
    void deletingMostOfTheSnapshotIsWarnedBeforeTheQuestion()
    {
        TempTree tree;
        // All that changes here is five removed files, enough to pass the limit of half of the
        // snapshot.
        MakeTransferTrees(tree, 0, 5);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        // Checks the sample itself: if it stopped crossing the limit, the missing warning below
        // would point at the wrong cause.
        QVERIFY(DeletesMostOfTheSnapshot(window->m_Worker.State(), CountDeletedEntries(window->m_Worker.State())));
        const int lines = window->GetLog().GetLineCount();
        // With "no" as the answer no update follows, so the warning stays the last line of the
        // log.
        prompts.AnswerMessage(IDNO);
        Save(*window, prompts, tree);
        const QStringList logged = LinesAfter(*window, lines);
        QVERIFY2(logged.last().startsWith("Скрипт удаления удалит больше половины объектов снимка: "),
                 qPrintable(logged.join('\n')));
        QCOMPARE(MessagesAsked(prompts), std::vector<CString>{FromQString(kUpdateQuestion)});
    }

    void pendingDeletionsWithoutTheScriptKeepTheSnapshot()
    {
        TempTree tree;
        MakeTransferTrees(tree, 1, 1);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        const std::string before = tree.Read("snaps/work.fsi");
        const int lines = window->GetLog().GetLineCount();
        // The extra argument drives the dialog in place of the usual plain OK. The script box
        // starts ticked, so one click clears it before the copy begins.
        Save(*window, prompts, tree, [](CCopyDlg& dialog) {
            ClickControl(dialog, IDC_COPY_DELETE_SCRIPT);
            ClickControl(dialog, IDOK);
        });

        // One file is copied well, yet the target would keep the object that had to be deleted. An
        // updated snapshot would no longer list it, and later comparisons could not find it to
        // delete, so the update is held back.
        QCOMPARE(LinesAfter(*window, lines),
                 (QStringList{"Копирование успешно завершено. Скопировано файлов: 1", ApplyLineOf(*window, tree),
                              "Снимок не обновлён: скрипт удаления не создан, а удалить нужно объектов: 1"}));
        QVERIFY(MessagesAsked(prompts).empty());
        QCOMPARE(tree.Read("snaps/work.fsi"), before);
    }

    void aFolderSnapshotIsSavedAsTheChosenFileAndTheFolderStaysAsItWas_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("file chosen") << true;
        QTest::newRow("save dialog cancelled") << false;
    }
    void aFolderSnapshotIsSavedAsTheChosenFileAndTheFolderStaysAsItWas()
    {
        QFETCH(bool, chosen);
        TempTree tree;
        MakeTransferTrees(tree, 2);
        CScriptedPrompts prompts;
        const auto window = FolderSnapshotWindow(tree, prompts);
        // The snapshot here is the target folder, so its entries are noted to show later that
        // saving the snapshot wrote nothing into it.
        const std::set<std::string> targetBefore = Entries(tree, "target");
        prompts.AnswerMessage(IDYES);
        // The answer for the file follows the one for the message, as the window asks first
        // whether to update and then where to save. An empty name means that the save dialog was
        // cancelled.
        prompts.AnswerFile(chosen ? tree.Text("snaps/new.fsi") : CString());
        Save(*window, prompts, tree);
        // Counted after Save, unlike in the other cases, so the copy's own lines are already
        // included and the cancelled row can demand that nothing more is added.
        const int lines = window->GetLog().GetLineCount();

        // The file question is the last one asked, so back() is the save dialog's.
        const FileChoice& choice = prompts.Questions().back().m_file;
        QVERIFY(!choice.m_bOpen);
        // The suggested name lies beside the folder, not in it: for "target" it is "target.fsi".
        QCOMPARE(ToQString(choice.m_strFileName), ToQString(tree.Text("target")) + ".fsi");
        QCOMPARE(ToQString(choice.m_strDefExt), QStringLiteral("fsi"));
        QVERIFY(choice.m_bOverwritePrompt);
        QVERIFY(WaitForJobEnd(*window));
        QCOMPARE(Entries(tree, "target"), targetBefore);
        // Neither the suggested file nor a backup of the folder may appear; the chosen file is the
        // only one written, together with its modes.
        QVERIFY(!tree.Exists("target.fsi") && !tree.Exists("~target"));
        if (chosen) {
            QVERIFY(DescribesTheSource(tree, "snaps/new.fsi"));
            // There was no earlier file, so there is no backup among the entries either.
            QCOMPARE(Entries(tree, "snaps"), (std::set<std::string>{"new.fsi", "new.fsi.posix"}));
            QVERIFY(LogTexts(*window).contains("Снимок обновлён: " + ToQString(tree.Text("snaps/new.fsi"))));
        } else {
            QCOMPARE(window->GetLog().GetLineCount(), lines);
            // After a cancel the copy is still the last operation: no job to save the snapshot was
            // started.
            QCOMPARE(window->m_Worker.GetOp(), OP_COPY);
            QVERIFY(Entries(tree, "snaps").empty());
        }
    }

    // Told as the command line tells them: nothing to apply, no update, and
    // no word of copy errors beyond the refusal itself.
    void anEmptyAndARefusedCopyAreToldAsTheCommandLineTellsThem_data()
    {
        QTest::addColumn<int>("changed");
        QTest::addColumn<QString>("destination");
        QTest::newRow("nothing to copy") << 0 << "transfer";
        QTest::newRow("refused: the source itself") << 2 << "source";
    }
    void anEmptyAndARefusedCopyAreToldAsTheCommandLineTellsThem()
    {
        QFETCH(int, changed);
        QFETCH(QString, destination);
        TempTree tree;
        MakeTransferTrees(tree, changed);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        const std::string before = tree.Read("snaps/work.fsi");
        const int lines = window->GetLog().GetLineCount();
        // The destination differs by row, so the chooser's answer is set here instead of through
        // Save. Both it and the dialog's driver must be in place before the click that opens the
        // dialog.
        prompts.AnswerFolder(tree.Text(destination.toStdString()));
        DriveCopyDialog(*window, [](CCopyDlg& dialog) { ClickControl(dialog, IDOK); });
        ClickControl(*window, IDC_SAVE);

        // Only the second row has changed files, and it copies into the source itself, so a change
        // count above zero stands for the refusal.
        const bool refused = changed > 0;
        QCOMPARE(window->m_Worker.State().m_bCopyRefused, refused);
        // << binds tighter than ?:, so the error texts are appended to the refused list only.
        const QStringList expected =
            refused ? QStringList{"Во время копирования возникли проблеммы.", "Количество ошибок: 1"} << ErrorTexts(window->m_Worker)
                    : QStringList{"Копировать и удалять нечего: целевая папка уже совпадает с источником."};
        QCOMPARE(LinesAfter(*window, lines), expected);
        if (refused)
            QVERIFY(ErrorTexts(window->m_Worker).join('\n').contains("Совпадают пути источника и назначения."));
        QVERIFY(MessagesAsked(prompts).empty());
        QCOMPARE(tree.Read("snaps/work.fsi"), before);
        // Both outcomes leave the comparison usable, so another destination can be tried at once.
        QVERIFY(IsEnabled(*window, IDC_SAVE));
        QCOMPARE(prompts.Unexpected(), 0);
    }

    void aStoppedCopyIsLoggedAsIncompleteAndOffersNoUpdate()
    {
        TempTree tree;
        MakeTransferTrees(tree, 3, 2);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        const std::string before = tree.Read("snaps/work.fsi");
        const int lines = window->GetLog().GetLineCount();
        // Made before the save, so the copy is held as soon as it reaches the gate and the dialog
        // can be driven at a known moment.
        CCopyGate gate(true);
        // This answers the question whether to stop the copy, not one about the update.
        prompts.AnswerMessage(IDYES);
        // The order makes the result certain: the copy is held at the gate, paused while it is
        // held, and only then released, so it runs into the pause before its first file. Releasing
        // it first could let files through, and the count of 0 below would depend on timing.
        Save(*window, prompts, tree, [&gate](CCopyDlg& dialog) {
            ClickControl(dialog, IDOK);
            // A failed QVERIFY would only return from this lambda and leave the dialog open, so
            // the run is ended instead.
            if (!gate.WaitUntilHeld())
                qFatal("the copy never started");
            ClickControl(dialog, IDC_COPY_PAUSE);
            gate.Release();
            ClickControl(dialog, IDCANCEL);
        });

        // Save may return only after the stopped job has ended; otherwise the window could start
        // another one over it.
        QVERIFY(!window->m_Worker.IsRunning());
        QCOMPARE(LinesAfter(*window, lines),
                 (QStringList{"Копирование прервано, передача неполная. Скопировано файлов: 0"}
                  << ErrorTexts(window->m_Worker)
                  << "Снимок не обновлён: копирование прервано, получатель не получит всех изменений."));
        // The two deletions are not carried out either, as they would go with a transfer that is
        // incomplete.
        QVERIFY(ErrorTexts(window->m_Worker).join('\n').contains("Удаление отложено"));
        QCOMPARE(MessagesAsked(prompts).size(), size_t{1});  // only the stop question
        QCOMPARE(tree.Read("snaps/work.fsi"), before);
        QVERIFY(IsEnabled(*window, IDC_SAVE));
    }
};

// Supplies main with the application object that widgets need. The moc file included after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(CopyDlgSaveTest)
#include "CopyDlgSaveTest.moc"
