// What the main window does with the reports of its jobs: the running
// counts, the progress controls, each job's end with its lines, stage and
// views, the questions after a new snapshot, and the jobs it starts by itself.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <optional>

#include "engine/platform/FaultSeam.h"
#include "tests/support/RecordingTarget.h"
#include "tests/ui/dialog/ScriptedPrompts.h"
#include "tests/ui/windows/ReportFixture.h"
#include "ui/dialog/BrowseForFolder.h"

namespace {

// The label is a UTF-16 literal and has to bring its own trailing space, because the number
// follows it directly: u"Найдено объектов: " with 5 gives "Найдено объектов: 5".
QString Count(const char16_t* text, int count) { return QString::fromUtf16(text) + QString::number(count); }

QString LoadSummary(int folders, int files)
{
    // The total is derived here: one folder and three files give "Загружено объектов: 4; из них
    // папок: 1; файлов:3;". The tests compare the whole text, so the absent space after "файлов:"
    // counts too.
    return QStringLiteral("Загружено объектов: %1; из них папок: %2; файлов:%3;").arg(folders + files).arg(folders).arg(files);
}

// The lines of a load of the changed target's snapshot, from its stage on.
QList<LogLine> LoadLines(const CChangedTarget& target)
{
    // These lines describe a load without trouble. The line about files without a checksum goes
    // after the summary, and the error line of a damaged file goes just before the separator, so
    // the tests of those cases build their own lists.
    return {{"Файл снимка открыт", IMG_INFO},
            {LoadSummary(CChangedTarget::SNAPSHOT_FOLDERS, CChangedTarget::SNAPSHOT_FILES), IMG_INFO},
            {"Бывшее расположение папки: " + ToQString(target.Folder()), IMG_INFO},
            {Separator(), -1}};
}

// The number of entries is a parameter because an ignore file in the source changes it. The
// separator stays at index 3, which is where the ignore test inserts its extra line.
QList<LogLine> SourceScanLines(const CChangedTarget& target, int entries)
{
    return {{"Просмотр окончен", IMG_INFO},
            {"Просмотрена папка: " + ToQString(target.Folder()), IMG_INFO},
            {Count(u"Найдено объектов: ", entries), IMG_INFO},
            {Separator(), -1}};
}

// The first count is the sum of the other two, so CompareLines(2, 1) expects 3, 2 and 1. The
// separator comes before the counts, not after them, which lets a note or warning follow the sixth
// line directly.
QList<LogLine> CompareLines(int toCopy, int toDelete)
{
    return {{"Сравнение начато...", IMG_INFO},
            {"Сравнение завершено", IMG_INFO},
            {Separator(), -1},
            {Count(u"Измененных файлов: ", toCopy + toDelete), IMG_INFO},
            {Count(u"Необходимо скопировать: ", toCopy), IMG_COPY},
            {Count(u"Необходимо удалить: ", toDelete), IMG_DELETE}};
}

// Plays the part of a running job. The report goes through the window's own target, and
// processEvents delivers it before returning, so the caller can check the controls at once. With
// WM_WORKER_COUNT a wParam of -1 means that the job has ended; the other values the tests post are
// running counts.
void PostReport(CTarvikDlg& dialog, uint32_t message, intptr_t wParam, intptr_t kind)
{
    dialog.ReportTarget()->Post({message, wParam, kind, {}});
    QCoreApplication::processEvents();
}

// This is not the negation of ProgressHidden. If the bar is visible while the stop button is
// hidden, both functions return false, so a check with either one catches controls that are not
// switched together.
bool ProgressShown(const CTarvikDlg& dialog)
{
    return IsShown(dialog, IDC_PROGRESS) && IsShown(dialog, IDC_PAUSE) && IsShown(dialog, IDC_STOP);
}

bool ProgressHidden(const CTarvikDlg& dialog)
{
    return !IsShown(dialog, IDC_PROGRESS) && !IsShown(dialog, IDC_PAUSE) && !IsShown(dialog, IDC_STOP);
}

// A file of the tree made of `bytes`.
CString WriteFile(const TempTree& tree, std::string_view name, const QByteArray& bytes)
{
    // A short write is treated as a failure, since a file cut at the wrong place would test
    // something else. The QFile is destroyed on return, which flushes and closes it before a
    // window opens the path. Failures go to qFatal because QVERIFY returns without a value and
    // cannot be used in a function that has to return one.
    QFile file(ToQString(tree.Text(name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
    return tree.Text(name);
}

QByteArray ReadFile(const CString& path)
{
    // The file is opened without the Text flag, so the bytes arrive unchanged. Callers depend on
    // that when they compare two snapshots or cut one at an exact length.
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the test file");
    return file.readAll();
}

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table of rows for the
// slot it is named after. The tests up to the running counts drive real jobs and wait for their
// end, while the later ones mostly post reports by hand. A failed QCOMPARE or QVERIFY leaves the
// slot at once.
class TarvikReportsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and each data row, so a folder remembered
    // during one test cannot influence the next.
    void init() { ForgetLastFolderForTests(); }

    void anOpenedSnapshotIsScannedAndCompared()
    {
        // One command line argument sets off three steps in a row: the load, the scan of the
        // folder named in the snapshot, and the comparison. The wait has to cover the whole chain,
        // as the expected log contains the lines of all three.
        const CChangedTarget target;
        const auto dialog = OpenMainWindow(QuotedCommandLine(target.m_strSnapshotFile));
        QVERIFY(WaitForJobEnd(*dialog));

        // Sixteen lines in total: one for opening, four of the load, one for the start of the
        // scan, four of its end and six of the comparison.
        QList<LogLine> expected{{"Открываем файл снимка...", IMG_INFO}};
        expected += LoadLines(target);
        expected += {{"Просмотр папки запущен...", IMG_INFO}};
        expected += SourceScanLines(target, CChangedTarget::SOURCE_ENTRIES);
        expected += CompareLines(2, 1);
        QCOMPARE(LogLines(*dialog), expected);

        QCOMPARE(EnabledJobControls(*dialog), kJobControls);
        QVERIFY(ProgressHidden(*dialog));
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_PATH), ToQString(target.m_strSnapshotFile));
        QCOMPARE(ControlText(*dialog, IDC_SOURCE_PATH), ToQString(target.Folder()));
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_OBJECTS), QString::number(CChangedTarget::SNAPSHOT_FOLDERS + CChangedTarget::SNAPSHOT_FILES));
        QCOMPARE(ControlText(*dialog, IDC_SOURCE_OBJECTS), QString::number(CChangedTarget::SOURCE_ENTRIES));
        // The window stays on the log; the changes wait behind their button.
        QVERIFY(IsShown(*dialog, IDC_INFO_LIST));
        QVERIFY(!IsShown(*dialog, IDC_CHANGES_LIST));
        // The rows are two headings, two files to copy, a separator and one folder to delete.
        QCOMPARE(dialog->m_ChangesList->model()->rowCount(), 6);
    }

    // The source root's .tarvikignore applies to the window's walk too, and
    // the snapshot's excluded entries stay: nothing of them is to be deleted.
    void theSourcesIgnoreFileAppliesAndIsLogged()
    {
        const CChangedTarget target;
        // The ignore file has to exist before the window opens, because the scan starts by itself.
        // It is also a new file in the source, which is why three files are to be copied: a.txt,
        // new.txt and .tarvikignore.
        target.m_tree.File("target/.tarvikignore", "docs/\nold/\n");
        const auto dialog = OpenMainWindow(QuotedCommandLine(target.m_strSnapshotFile));
        QVERIFY(WaitForJobEnd(*dialog));

        QList<LogLine> expected = SourceScanLines(target, 5);  // a.txt, same.txt, empty, new.txt, .tarvikignore
        // Index 3 puts the line before the separator. Only docs is counted here: old matches a
        // rule as well, but it is no longer in the source to be met by the walk.
        expected.insert(3, {"Исключено объектов: 1 (правила из " + target.Path(".tarvikignore") + ")", IMG_INFO});
        expected += CompareLines(3, 0);
        // On the snapshot's side both docs and old are excluded, each counted once without its
        // contents. That also explains the zero deletions above, since old would otherwise be the
        // one folder to delete.
        expected += {{"Исключенные объекты снимка остаются на месте: 2", IMG_INFO}};
        // The first six lines are the opening, the four lines of the load and the start of the
        // scan.
        QCOMPARE(LogLinesFrom(*dialog, 6), expected);
    }

    void aSnapshotWhoseFolderIsGoneWaitsForTheSource()
    {
        const CChangedTarget target;
        // The folder is removed after the fixture has made the snapshot. The snapshot file lies
        // outside it and still loads, so the log stops after the load and the source path stays
        // empty.
        target.m_tree.Remove("target");
        const auto dialog = OpenMainWindow(QuotedCommandLine(target.m_strSnapshotFile));
        QVERIFY(WaitForJobEnd(*dialog));
        QList<LogLine> expected{{"Открываем файл снимка...", IMG_INFO}};
        expected += LoadLines(target);
        QCOMPARE(LogLines(*dialog), expected);
        QCOMPARE(EnabledJobControls(*dialog), kReadySet);
        QCOMPARE(ControlText(*dialog, IDC_SOURCE_PATH), QString());
        QCOMPARE(dialog->m_Worker.GetCount(3), 0);
        QCOMPARE(dialog->m_SnapshotTree->model()->rowCount(), 5);  // a.txt, same.txt, docs, empty, old
    }

    void aSnapshotOpenedAfterTheSourceIsComparedOnlyOnRequest()
    {
        const CChangedTarget target;
        CScriptedPrompts prompts;
        // The answers are used up in the order they are queued: the source folder, the snapshot
        // file, then the source folder again. A changed order of clicks below needs the same
        // change here.
        prompts.AnswerFolder(target.Folder());
        prompts.AnswerFile(target.m_strSnapshotFile);
        prompts.AnswerFolder(target.Folder());
        const auto dialog = OpenMainWindow();

        ClickControl(*dialog, IDC_BROWSE_SOURCE);
        QVERIFY(WaitForJobEnd(*dialog));
        // The list keeps growing through the test, so each check covers the whole log so far: 5
        // lines after the first scan, 10 after the load, 21 after the second scan and its
        // comparison.
        QList<LogLine> expected{{"Просмотр папки запущен...", IMG_INFO}};
        expected += SourceScanLines(target, CChangedTarget::SOURCE_ENTRIES);
        QCOMPARE(LogLines(*dialog), expected);
        QCOMPARE(EnabledJobControls(*dialog), kReadySet);  // no snapshot yet: nothing to compare

        ClickControl(*dialog, IDC_OPEN_SNAPSHOT);
        QVERIFY(WaitForJobEnd(*dialog));
        expected += {{"Открываем файл снимка...", IMG_INFO}};
        expected += LoadLines(target);
        QCOMPARE(LogLines(*dialog), expected);  // the source is there: no scan
        QCOMPARE(EnabledJobControls(*dialog), kReadySetWithCompare);

        // A new source scan with a snapshot loaded goes on to the comparison.
        ClickControl(*dialog, IDC_BROWSE_SOURCE);
        QVERIFY(WaitForJobEnd(*dialog));
        expected += {{"Просмотр папки запущен...", IMG_INFO}};
        expected += SourceScanLines(target, CChangedTarget::SOURCE_ENTRIES);
        expected += CompareLines(2, 1);
        QCOMPARE(LogLines(*dialog), expected);
        QCOMPARE(EnabledJobControls(*dialog), kJobControls);
        QCOMPARE(prompts.Unexpected(), 0);
    }

    // A snapshot of an empty target folder: everything the folder holds now
    // is new, so the comparison runs and lists it for copying.
    void anEmptySnapshotIsComparedAndListsEveryFile()
    {
        TempTree tree;
        tree.Folder("target");
        // The snapshot has to be made while the folder is still empty; the files written after it
        // are then all new to the comparison.
        const CString file = MakeSnapshotFile(tree, "target", "empty.fsi");
        tree.File("target/a.txt", "a");
        tree.File("target/docs/b.txt", "b");
        const auto dialog = OpenMainWindow(QuotedCommandLine(file));
        QVERIFY(WaitForJobEnd(*dialog));
        QCOMPARE(EnabledJobControls(*dialog), kJobControls);
        // Three entries are new: a.txt, docs and docs/b.txt. The count is 2, so a new folder and
        // the file in it do not both count.
        QCOMPARE(dialog->m_Worker.GetCount(6), 2);  // to copy
        QCOMPARE(dialog->m_Worker.GetCount(7), 0);  // to delete
    }

    // One rule for "Сравнить" and the comparison after a scan: "*" on an
    // empty folder after the source was scanned can be compared on request.
    void anEmptyFolderSnapshotCanBeComparedOnRequest()
    {
        TempTree tree;
        tree.Folder("empty");
        tree.File("source/a.txt", "a");
        tree.File("source/docs/b.txt", "b");
        CScriptedPrompts prompts;
        const auto dialog = OpenMainWindow();
        prompts.AnswerFolder(tree.Text("source"));
        ClickControl(*dialog, IDC_BROWSE_SOURCE);
        QVERIFY(WaitForJobEnd(*dialog));
        prompts.AnswerFolder(tree.Text("empty"));
        prompts.AnswerMessage(IDNO);  // "Сохранить список?"
        ClickControl(*dialog, IDC_NEW_SNAPSHOT);
        QVERIFY(WaitForJobEnd(*dialog));
        // "*", both "...", "Сравнить", three view radios and both trees.
        QCOMPARE(EnabledJobControls(*dialog), (std::vector<int>{1001, 1004, 1003, 1005, 1024, 1025, 1026, 1019, 1021}));
        // The snapshot was not saved, so this comparison shows that the tables in memory are
        // enough and no snapshot file is needed.
        ClickControl(*dialog, 1005);
        QVERIFY(WaitForJobEnd(*dialog));
        QCOMPARE(dialog->m_Worker.GetCount(6), 2);  // to copy
        QCOMPARE(prompts.Unexpected(), 0);
    }

    void theCompareButtonComparesAgain()
    {
        const CChangedTarget target;
        const auto dialog = OpenMainWindow(QuotedCommandLine(target.m_strSnapshotFile));
        QVERIFY(WaitForJobEnd(*dialog));
        // A new comparison adds to the log and does not clear it, so the lines already there are
        // counted first and skipped in the check.
        const int before = dialog->GetLog().GetLineCount();
        ClickControl(*dialog, IDC_COMPARE);
        QVERIFY(WaitForJobEnd(*dialog));
        QCOMPARE(LogLinesFrom(*dialog, before), CompareLines(2, 1));
    }

    void aNewSnapshotIsOfferedForSaving_data()
    {
        // The two columns are separate because there are two ways to end up without a file:
        // refusing the question, or agreeing and then cancelling the save dialog.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("chooseFile");
        QTest::newRow("no") << int(IDNO) << false;
        QTest::newRow("yes, then the save dialog cancelled") << int(IDYES) << false;
        QTest::newRow("yes, and saved") << int(IDYES) << true;
    }
    void aNewSnapshotIsOfferedForSaving()
    {
        QFETCH(int, answer);
        QFETCH(bool, chooseFile);
        // With false the folder still matches the fixture's snapshot. The new snapshot must
        // therefore hold the same number of entries and, once saved, the same bytes as the
        // fixture's file.
        const CChangedTarget target(false);
        const CString file = target.m_tree.Text("chosen.fsi");
        CScriptedPrompts prompts;
        prompts.AnswerFolder(target.Folder());
        prompts.AnswerMessage(answer);
        // In the "no" row this answer stays unused, as the save dialog is not reached.
        prompts.AnswerFile(chooseFile ? file : CString());
        const auto dialog = OpenMainWindow();
        ClickControl(*dialog, IDC_NEW_SNAPSHOT);
        QVERIFY(WaitForJobEnd(*dialog));

        const int entries = CChangedTarget::SNAPSHOT_FOLDERS + CChangedTarget::SNAPSHOT_FILES;
        const auto& questions = prompts.Questions();
        // The questions are the folder, the message and, after a yes, the file, hence 3 or 2. The
        // size is checked first because the lines below index into the list.
        QCOMPARE(questions.size(), size_t(answer == IDYES ? 3 : 2));
        QCOMPARE(questions[1].m_kind, CScriptedPrompts::Kind::Message);
        QCOMPARE(ToQString(questions[1].m_strText), QString("Найдено файлов и папок: %1\nСохранить список?").arg(entries));
        QCOMPARE(ToQString(questions[1].m_strTitle), ToQString(ProgramName()));
        QCOMPARE(questions[1].m_nType, MB_YESNO);
        if (answer == IDYES) {
            const FileChoice& choice = questions[2].m_file;
            QVERIFY(!choice.m_bOpen);
            // The suggested name is the scanned folder's path with the extension appended, so a
            // folder /data/work is offered as /data/work.fsi, beside the folder and not inside it.
            QCOMPARE(ToQString(choice.m_strFileName), ToQString(target.Folder()) + ".fsi");
            QCOMPARE(ToQString(choice.m_strDefExt), QString("fsi"));
            QCOMPARE(ToQString(choice.m_strFilter), QString("Folder Scan Image (*.fsi)|*.fsi||"));
            QVERIFY(choice.m_bOverwritePrompt);
        }

        const QList<LogLine> lines = LogLines(*dialog);
        // The same four lines are expected for every answer: neither a refusal, nor a cancelled
        // dialog, nor a successful save adds one of its own.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], LogLine("Создание нового снимка начато...", IMG_INFO));
        QCOMPARE(lines[1], LogLine(Separator(), -1));
        // The duration varies from run to run, so the seconds may be any two digits while hours
        // and minutes must be zero. A scan that takes a minute or longer fails here.
        QVERIFY2(QRegularExpression("^Снимок сделан за: 00 ч. 00 мин. \\d\\d сек.$").match(lines[2].first).hasMatch(),
                 qPrintable(lines[2].first));
        QCOMPARE(lines[2].second, IMG_INFO);
        QCOMPARE(lines[3], LogLine("Снимок создан", IMG_INFO));
        QCOMPARE(EnabledJobControls(*dialog), kReadySet);
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_OBJECTS), QString::number(entries));
        QCOMPARE(dialog->m_SnapshotTree->model()->rowCount(), 5);
        QCOMPARE(target.m_tree.Exists("chosen.fsi"), chooseFile);
        if (chooseFile)
            QCOMPARE(ReadFile(file), ReadFile(target.m_strSnapshotFile));
    }

    void aSaveThatFailsSaysWhy()
    {
        const CChangedTarget target(false);
        CScriptedPrompts prompts;
        prompts.AnswerFolder(target.Folder());
        prompts.AnswerMessage(IDYES);
        // The folder "missing" is not created, so creating the file fails with error 2. The line
        // that the snapshot was created still comes first, and the reason for the failed save
        // follows it.
        const CString file = target.m_tree.Text("missing/chosen.fsi");
        prompts.AnswerFile(file);
        const auto dialog = OpenMainWindow();
        ClickControl(*dialog, IDC_NEW_SNAPSHOT);
        QVERIFY(WaitForJobEnd(*dialog));
        const QList<LogLine> lines = LogLinesFrom(*dialog, 3);
        const QList<LogLine> expected{
            {"Снимок создан", IMG_INFO},
            {ToQString(file) + " - не удалось создать файл снимка: Ошибка 2: No such file or directory", IMG_ERROR}};
        QCOMPARE(lines, expected);
    }

    void theLineOfFilesWithoutChecksum_data()
    {
        QTest::addColumn<bool>("savedWithDigests");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("lineShown");
        QTest::newRow("digests saved, ticked") << true << true << false;
        QTest::newRow("no digests, ticked") << false << true << true;
        QTest::newRow("no digests, unticked") << false << false << false;
        QTest::newRow("digests saved, unticked") << true << false << false;
    }
    void theLineOfFilesWithoutChecksum()
    {
        QFETCH(bool, savedWithDigests);
        QFETCH(bool, ticked);
        QFETCH(bool, lineShown);
        TempTree tree;
        tree.File("target/a", "a");
        tree.File("target/sub/b", "b");
        tree.File("target/sub/c", "c");
        // A separate worker writes the snapshot, so whether the file has digests does not depend
        // on the window's checkbox, which is the other half of the table.
        CWorker maker;
        maker.Options().m_bChecksums = savedWithDigests;
        RunJob(maker, OP_SCAN_SNAPSHOT, tree.Text("target"));
        RunJob(maker, OP_SAVE_SNAPSHOT, tree.Text("t.fsi"));
        tree.Remove("target");  // no scan follows

        CScriptedPrompts prompts;
        prompts.AnswerFile(tree.Text("t.fsi"));
        const auto dialog = OpenMainWindow();
        // The checkbox starts out ticked and a click toggles it, so the click is needed just for
        // the unticked rows. It has to come before the snapshot is opened.
        if (!ticked)
            ClickControl(*dialog, IDC_CHECKSUMS);
        ClickControl(*dialog, IDC_OPEN_SNAPSHOT);
        QVERIFY(WaitForJobEnd(*dialog));
        // The tree gives one folder, sub, and three files; the scanned folder itself is not
        // counted. If the line about checksums is due, it names those same three files.
        QStringList expected{"Открываем файл снимка...", "Файл снимка открыт", LoadSummary(1, 3)};
        if (lineShown)
            expected << "Файлов без контрольной суммы: 3;";
        expected << "Бывшее расположение папки: " + ToQString(tree.Text("target")) << Separator();
        QCOMPARE(LogTexts(*dialog), expected);
    }

    void aSnapshotFileThatDidNotLoadWellSaysWhy_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("missing") << "missing";
        QTest::newRow("shorter than its header") << "header";
        QTest::newRow("cut inside a record") << "record";
        QTest::newRow("unreadable") << "unreadable";
    }
    void aSnapshotFileThatDidNotLoadWellSaysWhy()
    {
        QFETCH(QString, what);
        const CChangedTarget target(false);  // its folder is there: only the file's state holds the scan back
        const QByteArray whole = ReadFile(target.m_strSnapshotFile);
        CString file = target.m_tree.Text("absent.fsi");
        QString reason = " - не удалось открыть файл снимка: Ошибка 2: No such file or directory";
        if (what == "header") {
            // Six bytes do not even make up the header, so the file opens but no whole record can
            // be read from it.
            file = WriteFile(target.m_tree, "short.fsi", whole.left(6));
            reason = " - файл снимка повреждён, загружено целых записей: 0";
        } else if (what == "record") {
            // Losing the last ten bytes spoils just the final record; the ones before it load,
            // which makes the expected number the full count minus one.
            file = WriteFile(target.m_tree, "cut.fsi", whole.left(whole.size() - 10));
            reason = QString(" - файл снимка повреждён, загружено целых записей: %1")
                         .arg(CChangedTarget::SNAPSHOT_FOLDERS + CChangedTarget::SNAPSHOT_FILES - 1);
        } else if (what == "unreadable") {
            file = target.m_strSnapshotFile;
            reason = " - не удалось прочитать файл снимка: Ошибка 5: Input/output error";
        }
        // The fault is optional so that it exists in one row only, yet lives until the end of the
        // test. It is set after the fixture's file has been read above and before the window
        // opens, since the load begins with the window.
        std::optional<faults::ScopedFault> fault;
        if (what == "unreadable")
            fault.emplace(faults::Op::Read, file, EIO, 100);
        const auto dialog = OpenMainWindow(QuotedCommandLine(file));
        QVERIFY(WaitForJobEnd(*dialog));
        const QList<LogLine> lines = LogLines(*dialog);
        // The checks below reach back to the third line from the end, so a shorter log must stop
        // the test here.
        QVERIFY(lines.size() >= 3);
        // After the load's summary, before its separator.
        QCOMPARE(lines[lines.size() - 2], LogLine(ToQString(file) + reason, IMG_ERROR));
        QVERIFY(lines[lines.size() - 3].first.startsWith("Бывшее расположение папки: "));
        QCOMPARE(lines.last(), LogLine(Separator(), -1));
        // Nothing more is started on what such a file says, not even a scan of its folder.
        QCOMPARE(dialog->m_Worker.GetCount(3), 0);
        QCOMPARE(lines[1], LogLine("Файл снимка открыт", IMG_INFO));
    }

    void theComparisonsWarningsAreLogged()
    {
        const CChangedTarget target;
        const CString docs = target.m_tree.Text("target/docs");
        // Listing docs fails with EACCES, error 13, while the rest of the source is read normally.
        // The fault must be in place before the window starts its scan.
        const faults::ScopedFault fault(faults::Op::List, docs, EACCES);
        const auto dialog = OpenMainWindow(QuotedCommandLine(target.m_strSnapshotFile));
        QVERIFY(WaitForJobEnd(*dialog));
        const QList<LogLine> lines = LogLines(*dialog);
        QCOMPARE(lines.last(), LogLine(ToQString(docs) + " - папку не удалось прочитать: Ошибка 13: Permission denied", IMG_WARNING));
        QCOMPARE(lines[lines.size() - 2].second, IMG_DELETE);
        // What the walk could not see is not taken for gone.
        QCOMPARE(dialog->m_Worker.GetCount(7), 1);
    }

    void runningCountsShowInTheirEdits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("snapshotEdit");
        QTest::addColumn<QString>("sourceEdit");
        QTest::newRow("load") << REPORT_LOAD << "17" << "0";
        QTest::newRow("snapshot scan") << REPORT_SCAN_SNAPSHOT << "17" << "0";
        QTest::newRow("source scan") << REPORT_SCAN_SOURCE << "0" << "17";
        QTest::newRow("comparison") << REPORT_COMPARE << "0" << "0";
        QTest::newRow("save") << REPORT_SAVE << "0" << "0";
        QTest::newRow("copy") << REPORT_COPY << "0" << "0";
    }
    void runningCountsShowInTheirEdits()
    {
        QFETCH(int, kind);
        QFETCH(QString, snapshotEdit);
        QFETCH(QString, sourceEdit);
        const auto dialog = OpenMainWindow();
        // The click unticks the box, but the worker's options do not follow at once. The rows for
        // the comparison, the save and the copy rely on this: there the option is still on at the
        // end.
        ClickControl(*dialog, IDC_CHECKSUMS);
        // Two counts are posted to show that the later one replaces the earlier: the edit reads
        // 17, not 3 and not 20.
        PostReport(*dialog, WM_WORKER_COUNT, 3, kind);
        PostReport(*dialog, WM_WORKER_COUNT, 17, kind);
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_OBJECTS), snapshotEdit);
        QCOMPARE(ControlText(*dialog, IDC_SOURCE_OBJECTS), sourceEdit);
        // A count of the tables reads the controls first: what the user changed is kept.
        QCOMPARE(dialog->m_Worker.Options().m_bChecksums, snapshotEdit == "0" && sourceEdit == "0");
        QCOMPARE(dialog->GetLog().GetLineCount(), 0);
    }

    void progressShowsItsControlsAndEveryEndHidesThem_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");  // of the bar, at a quarter
        // The row is named after the number of the report kind, which keeps the names of both
        // loops distinct.
        for (const int kind : {REPORT_LOAD, REPORT_COMPARE, REPORT_SAVE, REPORT_COPY})
            QTest::newRow(qPrintable(QString::number(kind))) << kind << QStringLiteral("25%");
        // A scan's progress is that of its digests.
        for (const int kind : {REPORT_SCAN_SOURCE, REPORT_SCAN_SNAPSHOT})
            QTest::newRow(qPrintable(QString::number(kind))) << kind << QStringLiteral("Контрольные суммы 25%");
    }
    void progressShowsItsControlsAndEveryEndHidesThem()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        CScriptedPrompts prompts;
        prompts.AnswerMessage(IDNO);  // the end of a new snapshot asks
        const auto dialog = OpenMainWindow();
        QVERIFY(ProgressHidden(*dialog));
        PostReport(*dialog, WM_WORKER_PROGRESS, 0, kind);
        QVERIFY(ProgressShown(*dialog));
        QCOMPARE(dialog->m_Progress->value(), 0);
        // The bar counts in thousandths, so 250 reads as 25%.
        PostReport(*dialog, WM_WORKER_PROGRESS, 250, kind);
        QCOMPARE(dialog->m_Progress->value(), 250);
        QCOMPARE(dialog->m_Progress->text(), text);
        // No job has run here. The posted -1 alone makes the window treat the job as ended, and
        // for a new snapshot that leads to the question answered above.
        PostReport(*dialog, WM_WORKER_COUNT, -1, kind);
        QVERIFY(ProgressHidden(*dialog));
        // Another job's first report shows them again.
        PostReport(*dialog, WM_WORKER_PROGRESS, 0, REPORT_COPY);
        QVERIFY(ProgressShown(*dialog));
        QCOMPARE(dialog->m_Progress->value(), 0);
    }

    void theEndOfASaveKeepsTheCounts()
    {
        const auto dialog = OpenMainWindow();
        // The edit gets 40 from the report alone, as the worker's own tables have not been filled.
        // If the end of the save refreshed the edit from those tables, or the save's count of 12
        // reached it, the check would fail.
        PostReport(*dialog, WM_WORKER_COUNT, 40, REPORT_SCAN_SNAPSHOT);
        PostReport(*dialog, WM_WORKER_COUNT, 12, REPORT_SAVE);
        const TempTree tree;
        // A real save is run on the window's worker so that the end report posted next finds a
        // result without an error.
        RunJob(dialog->m_Worker, OP_SAVE_SNAPSHOT, tree.Text("saved.fsi"));  // a save that went well
        PostReport(*dialog, WM_WORKER_COUNT, -1, REPORT_SAVE);
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_OBJECTS), QString("40"));
        QCOMPARE(LogTexts(*dialog), QStringList{"Снимок создан"});
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output is included below it;
// without that include the test does not link.
QTEST_MAIN(TarvikReportsTest)
#include "TarvikReportsTest.moc"
