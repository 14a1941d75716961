#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "RegistrationFixture.h"
#include "app/FileTypeRegistration.h"

namespace {

const QString PROGRAM = QStringLiteral("/opt/Tarvik Tools/tarvik");

QString FindTool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

}  // namespace

class FileTypeRegistrationTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The registration is silent: any warning of Qt's fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void writesTheSameFilesAtEveryStart()
    {
        DataHome home;
        RegisterFileType(PROGRAM, home.Path());
        const QMap<QString, QByteArray> first = home.RegisteredFiles();
        RegisterFileType(PROGRAM, home.Path());

        QCOMPARE(home.RegisteredFiles(), first);
        QCOMPARE(first.keys(), (QList<QString>{DESKTOP_ENTRY, MIME_ICON, APP_ICON, MIME_PACKAGE}));
        QCOMPARE(first[MIME_PACKAGE], ResourceContent(QStringLiteral(":/desktop/tarvik.xml")));
        QVERIFY(first[MIME_PACKAGE].contains("type=\"application/x-folder-scan-image\""));
        QVERIFY(first[MIME_PACKAGE].contains("<glob pattern=\"*.fsi\"/>"));
        QCOMPARE(first[MIME_ICON], ResourceContent(QStringLiteral(":/icons/131.svg")));
        QCOMPARE(first[APP_ICON], first[MIME_ICON]);
        QCOMPARE(home.DesktopExec(), QStringLiteral("\"/opt/Tarvik Tools/tarvik\" %f"));
        QVERIFY(first[DESKTOP_ENTRY].contains("\nMimeType=application/x-folder-scan-image;\n"));
        QVERIFY(!first[DESKTOP_ENTRY].contains('@'));
        // No temporary file is left beside the written ones.
        QCOMPARE(QDir(home.Path(QStringLiteral("mime/packages"))).entryList(QDir::Files), QStringList{"tarvik.xml"});
    }

    void followsTheProgramToItsNewPlace()
    {
        DataHome home;
        RegisterFileType(PROGRAM, home.Path());
        RegisterFileType(QStringLiteral("/usr/bin/tarvik"), home.Path());

        QCOMPARE(home.DesktopExec(), QStringLiteral("\"/usr/bin/tarvik\" %f"));
    }

    void quotesTheProgramPathForExec_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        // The value as it stands in the file: quoting of the argument, then
        // the string escapes of the format (a backslash becomes two).
        QTest::newRow("plain") << "/usr/bin/tarvik" << "\"/usr/bin/tarvik\" %f";
        QTest::newRow("blank and Cyrillic") << "/home/u/Мои программы/tarvik"
                                            << "\"/home/u/Мои программы/tarvik\" %f";
        QTest::newRow("double quote") << "/opt/a\"b/tarvik" << "\"/opt/a\\\\\"b/tarvik\" %f";
        QTest::newRow("dollar and backtick") << "/opt/$HOME`id`/tarvik"
                                             << "\"/opt/\\\\$HOME\\\\`id\\\\`/tarvik\" %f";
        QTest::newRow("backslash") << "/opt/a\\b/tarvik" << "\"/opt/a\\\\\\\\b/tarvik\" %f";
        QTest::newRow("percent") << "/opt/100%f/tarvik" << "\"/opt/100%%f/tarvik\" %f";
        QTest::newRow("line break") << "/opt/a\nb/tarvik" << "\"/opt/a\\nb/tarvik\" %f";
    }

    void quotesTheProgramPathForExec()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        DataHome home;
        RegisterFileType(path, home.Path());

        QCOMPARE(home.DesktopExec(), exec);
    }

    void passesTheFreedesktopChecks()
    {
        const QString validate = FindTool("desktop-file-validate");
        const QString xdgMime = FindTool("xdg-mime");
        if (validate.isEmpty() || xdgMime.isEmpty() || FindTool("update-mime-database").isEmpty() ||
            FindTool("update-desktop-database").isEmpty())
            QSKIP("the freedesktop tools are not installed (scripts/setup.sh installs them)");
        DataHome home;
        RegisterFileType(QStringLiteral("/opt/Мои программы/tarvik"), home.Path());
        const QString snapshot = home.Path(QStringLiteral("архив 1.fsi"));
        QFile file(snapshot);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x0e\x00\x00\x00", 4));
        file.close();

        const ToolRun validation = RunTool(validate, {home.Path(DESKTOP_ENTRY)}, home.Path());
        QCOMPARE(validation.output, QString());
        QCOMPARE(validation.exitCode, 0);
        QCOMPARE(RunTool(xdgMime, {"query", "filetype", snapshot}, home.Path()).output, QString(FSI_MIME_TYPE));
        QCOMPARE(RunTool(xdgMime, {"query", "default", FSI_MIME_TYPE}, home.Path()).output, "tarvik.desktop");
    }

    void stopsSilentlyAtAFolderItCannotWrite_data()
    {
        QTest::addColumn<QString>("blocked");  // made a regular file
        QTest::addColumn<QString>("dataHome");  // below the temporary folder
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("written");
        // A folder below a regular file cannot be made, not even by root.
        QTest::newRow("data folder") << "file" << "file/data" << PROGRAM << QStringList();
        QTest::newRow("MIME packages") << "mime/packages" << "" << PROGRAM << QStringList();
        QTest::newRow("icons") << "icons" << "" << PROGRAM << QStringList{MIME_PACKAGE};
        QTest::newRow("applications") << "applications" << "" << PROGRAM
                                      << QStringList{MIME_ICON, APP_ICON, MIME_PACKAGE};
        QTest::newRow("program path unknown") << "" << "" << QString() << QStringList{MIME_ICON, APP_ICON, MIME_PACKAGE};
    }

    void stopsSilentlyAtAFolderItCannotWrite()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, dataHome);
        QFETCH(QString, program);
        QFETCH(QStringList, written);
        DataHome home;
        if (!blocked.isEmpty())
            home.Block(blocked);
        RegisterFileType(program, home.Path(dataHome));

        QCOMPARE(home.RegisteredFiles().keys(), written);
    }

    void findsTheUserDataFolder_data()
    {
        QTest::addColumn<QByteArray>("xdgDataHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absolute") << QByteArray("/srv/data/") << "/srv/data";
        QTest::newRow("relative is ignored") << QByteArray("data") << "/home/tester/.local/share";
        QTest::newRow("unset") << QByteArray() << "/home/tester/.local/share";
    }

    void findsTheUserDataFolder()
    {
        QFETCH(QByteArray, xdgDataHome);
        QFETCH(QString, expected);
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", "/home/tester");
        qputenv("XDG_DATA_HOME", xdgDataHome);
        const QString found = UserDataHome();
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedDataHome);

        QCOMPARE(found, expected);
    }
};

QTEST_GUILESS_MAIN(FileTypeRegistrationTest)
#include "FileTypeRegistrationTest.moc"
