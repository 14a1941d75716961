// The window's snapshot update when things go wrong: a snapshot file that
// fails to load, a save that cannot be written, the window closed during
// the update's save, and a stopped copy that still writes to its medium.
// Controls are named by their template ids: 1005 "Сравнить", 1010
// "Сохранить", 1008 the copy dialog's current-file label.

#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"
#include "store/SnapshotNames.h"
#include "tests/support/RecordingTarget.h"
#include "tests/ui/windows/CopyDlgTestSupport.h"
#include "tests/ui/windows/SaveTestSupport.h"
#include "ui/dialog/BrowseForFolder.h"

namespace {

// The longest time the window's thread went without running a 5 ms timer
// while `action` ran on it.
std::chrono::milliseconds LongestStall(const std::function<void()>& action)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(5);
    action();
    longest = std::max(longest, clock.elapsed() - last);
    return std::chrono::milliseconds(longest);
}

// The same wait for every slow step: long against the 5 ms timer, short for a test.
void SlowStep() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

bool Contains(const CString& path, const char16_t* part) { return path.Find(part) >= 0; }

QStringList UpdateLines(const CTarvikDlg& window)
{
    return LogTexts(window).filter(QRegularExpression(QStringLiteral("^Снимок (не )?обновлён")));
}

}  // namespace

class WindowUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void init() { ForgetLastFolderForTests(); }

    // The snapshot table is not B's, and may still be A's: nothing compares
    // against it or updates any file from it until a snapshot loads cleanly.
    void aSnapshotFileThatFailsToLoadDrivesNoComparisonAndNoUpdate_data()
    {
        QTest::addColumn<int>("fault");  // 0: a damaged file
        QTest::newRow("cannot be opened") << EACCES;
        QTest::newRow("a read fails") << EIO;
        QTest::newRow("damaged") << 0;
    }
    void aSnapshotFileThatFailsToLoadDrivesNoComparisonAndNoUpdate()
    {
        QFETCH(int, fault);
        TempTree tree;
        MakeTransferTrees(tree, 2);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        const CString other = MakeSnapshotFile(tree, "source", "snaps/other.fsi");
        if (fault == 0)
            tree.File("snaps/other.fsi", "not a snapshot file at all");
        const std::string otherBefore = tree.Read("snaps/other.fsi");
        const std::string workBefore = tree.Read("snaps/work.fsi");
        {
            std::optional<faults::ScopedFault> failing;
            if (fault != 0)
                failing.emplace(fault == EACCES ? faults::Op::Open : faults::Op::Read, other, fault, 100);
            prompts.AnswerFile(other);
            ClickControl(*window, IDC_OPEN_SNAPSHOT);
            QVERIFY(WaitForJobEnd(*window));
        }
        QVERIFY(!IsEnabled(*window, 1005));
        QVERIFY(!IsEnabled(*window, 1010));
        // A new scan of the source compares nothing either.
        prompts.AnswerFolder(tree.Text("source"));
        ClickControl(*window, IDC_BROWSE_SOURCE);
        QVERIFY(WaitForJobEnd(*window));
        QCOMPARE(window->m_Worker.GetOp(), OP_SCAN_SOURCE);
        QVERIFY(!IsEnabled(*window, 1005));
        QVERIFY(!IsEnabled(*window, 1010));

        // A snapshot that loads cleanly is the one the update writes.
        prompts.AnswerFile(tree.Text("snaps/work.fsi"));
        ClickControl(*window, IDC_OPEN_SNAPSHOT);
        QVERIFY(WaitForJobEnd(*window));
        QVERIFY(IsEnabled(*window, 1005));
        ClickControl(*window, 1005);
        QVERIFY(WaitForJobEnd(*window));
        prompts.AnswerMessage(IDYES);
        Save(*window, prompts, tree);
        QVERIFY(WaitForJobEnd(*window));
        QCOMPARE(tree.Read("snaps/~work.fsi"), workBefore);
        QVERIFY(DescribesTheSource(tree, "snaps/work.fsi"));
        QCOMPARE(tree.Read("snaps/other.fsi"), otherBefore);
        QCOMPARE(Entries(tree, "snaps"), (std::set<std::string>{"other.fsi", "other.fsi.posix", "work.fsi", "work.fsi.posix",
                                                                "~work.fsi", "~work.fsi.posix"}));
        QCOMPARE(prompts.Unexpected(), 0);
    }

    // An update cut between its steps by an older program left no snapshot
    // under its name: the log names the file beside it and the command
    // that puts it back, and that command does.
    void aMissingSnapshotNamesWhatLiesBesideItAndHowToPutItBack()
    {
        TempTree tree;
        MakeTransferTrees(tree, 2);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        MakeSnapshotFile(tree, "source", "snaps/cut.fsi");
        for (const char* name : {"cut.fsi", "cut.fsi.posix"})
            QCOMPARE(std::rename(tree.Path(std::string("snaps/") + name).c_str(),
                                 tree.Path(std::string("snaps/.~tarvik-new.") + name).c_str()),
                     0);
        prompts.AnswerFile(tree.Text("snaps/cut.fsi"));
        ClickControl(*window, IDC_OPEN_SNAPSHOT);
        QVERIFY(WaitForJobEnd(*window));
        const QStringList lines = LogTexts(*window).filter(QStringLiteral("файла снимка нет"));
        QCOMPARE(lines.size(), 1);
        const QString command = lines[0].mid(lines[0].indexOf(QStringLiteral("mv -- ")));
        QVERIFY2(lines[0].contains(ToQString(tree.Text("snaps/.~tarvik-new.cut.fsi")) +
                                   QStringLiteral(". Верните его на место: mv -- ")),
                 qPrintable(lines[0]));
        QCOMPARE(std::system(command.toStdString().c_str()), 0);
        QVERIFY(tree.Exists("snaps/cut.fsi") && tree.Exists("snaps/cut.fsi.posix"));
        prompts.AnswerFile(tree.Text("snaps/cut.fsi"));
        ClickControl(*window, IDC_OPEN_SNAPSHOT);
        QVERIFY(WaitForJobEnd(*window));
        QVERIFY(IsEnabled(*window, 1005));
        QCOMPARE(prompts.Unexpected(), 0);
    }

    // A full medium: one line naming the snapshot and the reason, the
    // snapshot as it was, a retry at once, and later "Сохранить" again.
    void aFailedUpdateSaveSaysSoOnceAndCanBeRetried()
    {
        TempTree tree;
        MakeTransferTrees(tree, 2);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        const CString file = tree.Text("snaps/work.fsi");
        const std::string before = tree.Read("snaps/work.fsi");
        const int lines = window->GetLog().GetLineCount();
        {
            const faults::ScopedFault full(faults::Op::Write, SnapshotTemporaryName(SnapshotUpdateName(file)), ENOSPC, 64);
            prompts.AnswerMessage(IDYES);  // "Обновить снимок ?"
            prompts.AnswerMessage(IDYES);  // try again at once: the medium is still full
            prompts.AnswerMessage(IDNO);
            Save(*window, prompts, tree);
            QVERIFY(WaitForJobEnd(*window));
        }
        const QString failed = "Снимок не обновлён: " + ToQString(file) + " - " + ToQString(FormatSystemError(ENOSPC));
        QCOMPARE(LinesAfter(*window, lines),
                 (QStringList{"Копирование успешно завершено. Скопировано файлов: 2", ApplyLineOf(*window, tree), failed,
                              failed}));
        const std::vector<CString> retry(2, CString(u"Не удалось обновить снимок.\nПовторить попытку?"));
        const std::vector<CString> asked = MessagesAsked(prompts);
        QCOMPARE(std::vector<CString>(asked.begin() + 1, asked.end()), retry);
        QCOMPARE(tree.Read("snaps/work.fsi"), before);
        QCOMPARE(Entries(tree, "snaps"), (std::set<std::string>{"work.fsi", "work.fsi.posix"}));
        QVERIFY(IsEnabled(*window, 1010));

        // Into a new transfer folder: the first transfer still waits to be applied.
        prompts.AnswerFolder(tree.Text("transfer2"));
        prompts.AnswerMessage(IDYES);
        DriveCopyDialog(*window, [](CCopyDlg& dialog) { ClickControl(dialog, IDOK); });
        ClickControl(*window, 1010);
        QVERIFY(WaitForJobEnd(*window));
        QCOMPARE(tree.Read("snaps/~work.fsi"), before);
        QVERIFY(DescribesTheSource(tree, "snaps/work.fsi"));
        QCOMPARE(UpdateLines(*window).size(), 3);
        QCOMPARE(prompts.Unexpected(), 0);
    }

    // The update's save hashes the files that have no digest yet, on a slow
    // medium here. Closing stops it between files: the window keeps running
    // its events, the old snapshot stays, nothing is left beside it, and
    // the log says so before the window closes.
    void closingDuringTheUpdatesSaveStopsItWithoutFreezingTheWindow()
    {
        TempTree tree;
        for (int k = 0; k < 60; ++k)
            tree.File("source/same" + std::to_string(k) + ".txt", "unchanged " + std::to_string(k));
        tree.Folder("snaps");
        {
            CWorker worker;
            worker.Options().m_bChecksums = false;  // a snapshot without digests
            RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("source"));
            RunJob(worker, OP_SAVE_SNAPSHOT, tree.Text("snaps/work.fsi"));
        }
        tree.File("source/new.txt", "new");
        const std::string before = tree.Read("snaps/work.fsi");
        CScriptedPrompts prompts;
        const auto window = OpenMainWindow();
        ClickControl(*window, IDC_CHECKSUMS);  // the scan takes no digests either
        prompts.AnswerFile(tree.Text("snaps/work.fsi"));
        ClickControl(*window, IDC_OPEN_SNAPSHOT);  // the scan of its folder and the comparison follow
        QVERIFY(WaitForJobEnd(*window));
        QCOMPARE(window->m_Worker.GetOp(), OP_COMPARE);
        QCOMPARE(window->m_Worker.GetCount(6), 1);
        ClickControl(*window, IDC_CHECKSUMS);  // the update's save fills the digests in
        window->m_Worker.Options().m_nDigestThreads = 1;

        std::atomic<int> slowOpens{0};
        const faults::ScopedObserver slowMedium([&slowOpens](faults::Op op, const CString& path) {
            if (op == faults::Op::Open && Contains(path, u"/source/same")) {
                ++slowOpens;
                SlowStep();
            }
        });
        prompts.AnswerMessage(IDYES);
        Save(*window, prompts, tree);
        QCOMPARE(window->m_Worker.GetOp(), OP_SAVE_SOURCE);
        QVERIFY(window->m_Worker.IsRunning());

        const auto stall = LongestStall([&window] { QVERIFY(window->close()); });
        QVERIFY2(stall < std::chrono::milliseconds(1000), qPrintable(QString::number(stall.count()) + " ms"));
        QVERIFY(!window->m_Worker.IsRunning());
        QVERIFY(slowOpens < 60);  // stopped, not run to its end
        const QStringList log = LogTexts(*window);
        QVERIFY(log.contains("Окно закрывается: сохранение обновлённого снимка прерывается..."));
        QCOMPARE(UpdateLines(*window),
                 QStringList{"Снимок не обновлён: сохранение прервано, " + ToQString(tree.Text("snaps/work.fsi")) +
                             " остался прежним"});
        QCOMPARE(tree.Read("snaps/work.fsi"), before);
        QCOMPARE(Entries(tree, "snaps"), (std::set<std::string>{"work.fsi", "work.fsi.posix"}));
    }

    // "Отмена" during a copy: the job still writes its scripts and manifest
    // and flushes the medium. The dialog keeps painting and says so.
    void aStoppedCopyEndsWithTheDialogPaintingAndSayingWhy()
    {
        TempTree tree;
        MakeTransferTrees(tree, 3, 1);
        CScriptedPrompts prompts;
        const auto window = ComparedWindow(tree, prompts);
        std::atomic<bool> slowed{false};
        const faults::ScopedObserver slowMedium([&slowed](faults::Op op, const CString& path) {
            if (op == faults::Op::Write && Contains(path, u"RemoveFiles") && !slowed.exchange(true))
                for (int k = 0; k < 30; ++k)
                    SlowStep();
        });
        CCopyGate gate(true);
        prompts.AnswerMessage(IDYES);  // "Прервать операцию ?"
        QString shownWhileWriting;
        std::chrono::milliseconds stall{};
        Save(*window, prompts, tree, [&](CCopyDlg& dialog) {
            ClickControl(dialog, IDOK);
            if (!gate.WaitUntilHeld())
                qFatal("the copy never started");
            ClickControl(dialog, IDC_COPY_PAUSE);  // held at its next check point, so that the stop finds it running
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (slowed && dialog.m_pWorker->IsRunning())
                    shownWhileWriting = dialog.GetItem<QLabel>(1008)->text();
            });
            watch.start(5);
            gate.Release();
            stall = LongestStall([&dialog] { ClickControl(dialog, IDCANCEL); });
        });
        QVERIFY(slowed);
        QVERIFY2(stall < std::chrono::milliseconds(1000), qPrintable(QString::number(stall.count()) + " ms"));
        QCOMPARE(shownWhileWriting, QStringLiteral("Завершение записи на носитель..."));
        QVERIFY(!window->m_Worker.IsRunning());
        QVERIFY(LogTexts(*window).join('\n').contains("Копирование прервано, передача неполная."));
        QVERIFY(IsEnabled(*window, 1010));
    }
};

QTEST_MAIN(WindowUpdateTest)
#include "WindowUpdateTest.moc"
