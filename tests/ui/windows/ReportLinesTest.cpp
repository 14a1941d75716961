// The texts of the main window's report lines that are more than fixed
// words: the time a snapshot took, the file name proposed for it, and the
// line that tells how a transfer reaches the target.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/JobFixture.h"
#include "ui/dialog/QtText.h"
#include "ui/windows/ReportLines.h"
#include "ui/windows/TransferOutcomeLines.h"

class ReportLinesTest : public QObject {
    Q_OBJECT

private slots:
    void timeSpans_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "00 ч. 00 мин. 00 сек.";
        QTest::newRow("under a minute") << qint64(59) << "00 ч. 00 мин. 59 сек.";
        // 3725 is 1 × 3600 + 2 × 60 + 5, so each of the three fields gets a different value and a
        // swap of two would show.
        QTest::newRow("an hour and more") << qint64(3725) << "01 ч. 02 мин. 05 сек.";
        QTest::newRow("a day less a second") << qint64(86399) << "23 ч. 59 мин. 59 сек.";
        // 90000 seconds are 25 hours. The hours wrap at 24 and the whole day is dropped, which
        // leaves 01.
        QTest::newRow("a day and an hour") << qint64(90000) << "01 ч. 00 мин. 00 сек.";
        // A negative span, from an end earlier than its start, is shown as zero and not with minus
        // signs.
        QTest::newRow("the clock set back") << qint64(-5) << "00 ч. 00 мин. 00 сек.";
    }
    void timeSpans()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(ToQString(FormatTimeSpan(seconds)), text);
    }

    void proposedSnapshotFiles_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("file");
        // The file is proposed beside the folder, not inside it, where a later scan of the folder
        // would meet it.
        QTest::newRow("a folder") << "/srv/Data" << "/home/u" << "/srv/Data.fsi";
        // An empty path stands for the file system's root. It has no name to build on, so the file
        // is called root and goes to the home folder.
        QTest::newRow("the file system's root") << "" << "/home/u" << "/home/u/root.fsi";
        // A home that already ends in a slash must not give a doubled one.
        QTest::newRow("the root, home at the root") << "" << "/" << "/root.fsi";
    }
    void proposedSnapshotFiles()
    {
        QFETCH(QString, root);
        QFETCH(QString, home);
        QFETCH(QString, file);
        QCOMPARE(ToQString(ProposedSnapshotFile(FromQString(root), FromQString(home))), file);
    }

    // Only what arrived can be applied; after a stop the line says the transfer is incomplete.
    void theApplyLineComesOnlyForWhatWasCarried_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("copied");
        QTest::addColumn<QString>("line");  // the start of the apply line; empty: none
        const QString apply = "Чтобы применить передачу на целевом компьютере, выполните: tarvik-cli apply '/out' '/target'";
        // The expected command names the transfer folder first and the target second, each in
        // single quotes, matching the paths set in the test below.
        QTest::newRow("copied") << false << 3 << apply;
        QTest::newRow("stopped after 2 files") << true << 2 << "Передача неполная: ";
        QTest::newRow("stopped before any file") << true << 0 << QString();
    }
    void theApplyLineComesOnlyForWhatWasCarried()
    {
        QFETCH(bool, stopped);
        QFETCH(int, copied);
        QFETCH(QString, line);
        JobFixture worker;
        worker.state.m_Snapshot.m_strPath = u"/target";
        worker.state.m_Source.m_strPath = u"/src";
        worker.path = u"/out";
        worker.state.m_nCopied = copied;
        worker.state.m_bTransferComplete = !stopped;
        TransferFacts facts;
        facts.stopped = stopped;
        // Every row carries one deletion, so the last row also shows that a deletion alone brings
        // no apply line when the copy stopped before its first file.
        facts.deletions = 1;
        QStringList applyLines;
        for (const OutcomeLogLine& logged : TransferOutcomeLogLines(DecideTransferOutcome(worker.Results(), facts), {}))
            if (ToQString(logged.text).contains("tarvik-cli apply"))
                applyLines << ToQString(logged.text);
        // Exactly one line may carry the command, or none where the row's text is empty.
        QCOMPARE(applyLines.size(), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty()) {
            // Both ends are checked because a stopped transfer puts its warning in front of the
            // command: the row with 2 files must begin with the warning and still end with the
            // full command.
            QVERIFY2(applyLines[0].startsWith(line), qPrintable(applyLines[0]));
            QVERIFY(applyLines[0].endsWith("tarvik-cli apply '/out' '/target'"));
        }
    }

    // After an update the log says which transfer the snapshot counts on,
    // never "in step" while that transfer may be on its way.
    void anUpdatedSnapshotSaysWhichTransferItCountsOn()
    {
        QTemporaryDir folder;
        // Opening for writing creates the two files, left empty. The second has the snapshot's
        // name with a tilde in front, and the last case below expects the log to name it.
        for (const char* name : {"/snap.fsi", "/~snap.fsi"}) {
            QFile file(folder.path() + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        JobFixture worker;
        // Snapshot and source share one path here, unlike in the test above, so the snapshot
        // describes the source folder itself.
        worker.state.m_Snapshot.m_strPath = u"/src";
        worker.state.m_Source.m_strPath = u"/src";
        worker.path = u"/out";
        TransferFacts facts;
        facts.snapshotFile = FromQString(folder.path() + "/snap.fsi");
        // Captures by reference, so each call decides the outcome afresh from the current facts.
        // The lines are joined because the checks ask whether a phrase appears, not on which line.
        const auto logText = [&] {
            QString text;
            for (const OutcomeLogLine& line : TransferOutcomeLogLines(DecideTransferOutcome(worker.Results(), facts), {}))
                text += ToQString(line.text) + "\n";
            return text;
        };
        // The earlier transfer's state is still at its default here, so the log may say that the
        // snapshot was updated but not that the target matches.
        QString text = logText();
        QVERIFY2(text.contains("Снимок уже обновлён прежним копированием") && !text.contains("уже совпадает"),
                 qPrintable(text));
        facts.earlier = TransferFolderState::Applied;
        text = logText();
        QVERIFY2(text.contains("целевая папка уже совпадает с источником"), qPrintable(text));
        // A pending transfer was never applied, so the log has to report its removal and point to
        // the tilde file to be used in place of the current snapshot.
        facts.earlier = TransferFolderState::Pending;
        text = logText();
        QVERIFY2(text.contains("Прежняя передача в папке /out удалена, не будучи применённой") &&
                     text.contains(folder.path() + "/~snap.fsi вместо " + folder.path() + "/snap.fsi"),
                 qPrintable(text));
    }
};

// These tests only build and compare text, so no application object is created.
QTEST_APPLESS_MAIN(ReportLinesTest)
#include "ReportLinesTest.moc"
