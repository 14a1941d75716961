// A folder whose name is not valid UTF-8, chosen in a Qt dialog: Qt gives
// it back with U+FFFD for the bad bytes, and the program finds the real name.

#include <QFile>
#include <QTest>

#include "tests/support/TempTree.h"
#include "ui/dialog/ChosenPath.h"
#include "ui/dialog/QtText.h"

namespace {

// The path as Qt's dialogs show and return it.
QString AsQtShowsIt(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

}  // namespace

class ChosenPathTest : public QObject {
    Q_OBJECT

private slots:
    void namesThatAreNotUtf8AreFoundAgain_data()
    {
        QTest::addColumn<QString>("folder");  // relative to the tree, Latin-1 bytes as \xHH
        QTest::addColumn<bool>("found");
        QTest::newRow("one bad byte") << "caf\\xe9" << true;
        QTest::newRow("nested, with a good name between") << "d\\xfc/Отчёт/x\\xff\\xfe" << true;
        QTest::newRow("valid UTF-8 all along") << "Отчёт/café" << true;
        QTest::newRow("two names Qt shows alike") << "twin\\xe8" << false;
    }
    void namesThatAreNotUtf8AreFoundAgain()
    {
        QFETCH(QString, folder);
        QFETCH(bool, found);
        QByteArray bytes = folder.toUtf8();
        for (qsizetype at; (at = bytes.indexOf("\\x")) >= 0;)
            bytes.replace(at, 4, QByteArray::fromHex(bytes.mid(at + 2, 2)));
        TempTree tree;
        tree.Folder(bytes.toStdString());
        tree.Folder("twin\xe9");  // shown as the row "two names" asks for, too
        const std::string real = tree.Path(bytes.toStdString());
        const CString chosen = ChosenPath(AsQtShowsIt(real));
        if (found)
            QCOMPARE(chosen.ToFileName(), real);
        else
            QCOMPARE(chosen, FromQtPath(AsQtShowsIt(real)));
    }
};

QTEST_APPLESS_MAIN(ChosenPathTest)
#include "ChosenPathTest.moc"
