// The texts of the main window's report lines that are more than fixed
// words: the time a snapshot took and the file name proposed for it.

#include <QTest>

#include "ui/QtText.h"
#include "ui/ReportLines.h"

// Each slot ending in _data fills a table, and the slot of the same name runs once per row,
// fetching the columns by name and type.
class ReportLinesTest : public QObject {
    Q_OBJECT

private slots:
    void timeSpans_data()
    {
        // Hours are those left over after whole days: 90000 s is 25 h and shows as 01. 3725 s is
        // 3600 + 2 * 60 + 5, and a negative span shows as zero.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "00 ч. 00 мин. 00 сек.";
        QTest::newRow("under a minute") << qint64(59) << "00 ч. 00 мин. 59 сек.";
        QTest::newRow("an hour and more") << qint64(3725) << "01 ч. 02 мин. 05 сек.";
        QTest::newRow("a day less a second") << qint64(86399) << "23 ч. 59 мин. 59 сек.";
        QTest::newRow("a day and an hour") << qint64(90000) << "01 ч. 00 мин. 00 сек.";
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
        // The proposal lies beside the folder, not in it. An empty root means the file system's
        // root, which has no name to borrow, so root.fsi goes to the home folder, without a
        // doubled slash when home is "/".
        QTest::newRow("a folder") << "/srv/Data" << "/home/u" << "/srv/Data.fsi";
        QTest::newRow("the file system's root") << "" << "/home/u" << "/home/u/root.fsi";
        QTest::newRow("the root, home at the root") << "" << "/" << "/root.fsi";
    }
    void proposedSnapshotFiles()
    {
        QFETCH(QString, root);
        QFETCH(QString, home);
        QFETCH(QString, file);
        QCOMPARE(ToQString(ProposedSnapshotFile(FromQString(root), FromQString(home))), file);
    }
};

QTEST_APPLESS_MAIN(ReportLinesTest)
#include "ReportLinesTest.moc"
