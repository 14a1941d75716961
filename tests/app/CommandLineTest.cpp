/*
 * Checks that a command line's arguments become one path: joined by single blanks, without their
 * double quotes, and with their bytes preserved. Each case builds an argv with a program name in
 * front and passes it through CommandLineText and CommandLinePath.
 */
#include <QTest>
#include <string>
#include <vector>

#include "ui/windows/CommandLine.h"

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void joinsArgumentsWithoutQuotes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("one path") << QStringList{"/home/u/a.fsi"} << "/home/u/a.fsi";
        QTest::newRow("quoted path with blanks") << QStringList{"\"/home/u/My Snapshots/a.fsi\""}
                                                 << "/home/u/My Snapshots/a.fsi";
        QTest::newRow("path split at its blank") << QStringList{"/home/u/My", "Snapshots/a.fsi"}
                                                 << "/home/u/My Snapshots/a.fsi";
        // Without quotes the arguments are ab, an empty text and c; the empty one still gets its
        // blank on both sides, hence two blanks in the result.
        QTest::newRow("quotes inside and around") << QStringList{"\"a\"b\"", "\"\"", "c"} << "ab  c";
        QTest::newRow("Cyrillic") << QStringList{"/home/u/Снимки/архив.fsi"} << "/home/u/Снимки/архив.fsi";
    }

    void joinsArgumentsWithoutQuotes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        std::vector<std::string> bytes{"tarvik"};
        for (const QString& argument : arguments)
            bytes.push_back(argument.toStdString());
        // The pointers are taken only once bytes is complete, because a push_back that reallocates
        // would leave earlier ones dangling.
        std::vector<char*> argv;
        for (std::string& argument : bytes)
            argv.push_back(argument.data());

        const CString line = CommandLinePath(CommandLineText(static_cast<int>(argv.size()), argv.data()));
        QCOMPARE(QString::fromStdU16String(line.Str()), expected);
    }

    void keepsBytesThatAreNotUtf8()
    {
        // The bytes FF and FE never occur in valid UTF-8, so the path survives only if the
        // conversion to CString and back is lossless.
        std::string path = "/tmp/\xff\xfe snapshot.fsi";
        std::string quoted = "\"" + path + "\"";
        const char* argv[] = {"tarvik", quoted.c_str()};

        QCOMPARE(CommandLinePath(CommandLineText(2, argv)).ToFileName(), path);
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
