/*
 * Registers a program path in a temporary data folder and checks which files that leaves, what
 * they hold and when the desktop entry is refused. The registration tests make a DataHome of their
 * own, pass a program path and the data folder to RegisterFileType and read the result back
 * through RegisteredFiles or DesktopExec. A function ending in _data fills a table, and Qt Test
 * runs its namesake once for each row. The last pair registers nothing: it checks how UserDataHome
 * reads the environment.
 */
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "RegistrationFixture.h"
#include "app/FileTypeRegistration.h"

namespace {

// Searches the folders of PATH; an empty result means the tool is not installed, which the caller
// turns into a skip.
QString FindTool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

}  // namespace

class FileTypeRegistrationTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. It has to be repeated there,
    // because the warning filter is dropped when a test function ends.
    void init()
    {
        // The registration is silent: any warning of Qt's fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void writesTheSameFilesAtEveryStart()
    {
        DataHome home;
        const QString program = home.Program();
        RegisterFileType(program, home.Path());
        const QMap<QString, QByteArray> first = home.RegisteredFiles();
        RegisterFileType(program, home.Path());

        // Compares paths and contents at once, so a second start may neither add, drop nor change
        // a file.
        QCOMPARE(home.RegisteredFiles(), first);
        // QMap sorts its keys, so the expected list is in alphabetical order of the paths
        // (applications, icons, mime), not in the order of writing.
        QCOMPARE(first.keys(), (QList<QString>{DESKTOP_ENTRY, MIME_ICON, APP_ICON, MIME_PACKAGE}));
        QCOMPARE(first[MIME_PACKAGE], ResourceContent(QStringLiteral(":/desktop/tarvik.xml")));
        QVERIFY(first[MIME_PACKAGE].contains("type=\"application/x-folder-scan-image\""));
        QVERIFY(first[MIME_PACKAGE].contains("<glob pattern=\"*.fsi\"/>"));
        QCOMPARE(first[MIME_ICON], ResourceContent(QStringLiteral(":/icons/131.svg")));
        QCOMPARE(first[APP_ICON], first[MIME_ICON]);
        QCOMPARE(home.DesktopExec(), u'"' + program + QStringLiteral("\" %f"));
        QVERIFY(first[DESKTOP_ENTRY].contains("\nMimeType=application/x-folder-scan-image;\n"));
        QVERIFY(!first[DESKTOP_ENTRY].contains('@'));
        // No temporary file is left beside the written ones.
        QCOMPARE(QDir(home.Path(QStringLiteral("mime/packages"))).entryList(QDir::Files), QStringList{"tarvik.xml"});
    }

    void followsTheProgramToItsNewPlace()
    {
        DataHome home;
        // The first program stays in its folder, so the entry must change because of the path
        // passed in, not because the old program has gone.
        RegisterFileType(home.Program(), home.Path());
        const QString moved = home.Program(QStringLiteral("bin"));
        RegisterFileType(moved, home.Path());

        QCOMPARE(home.DesktopExec(), u'"' + moved + QStringLiteral("\" %f"));
    }

    void quotesTheProgramPathForExec_data()
    {
        QTest::addColumn<QString>("folder");  // of the program, below the programs folder
        QTest::addColumn<QString>("exec");     // after the programs folder's path
        // The value as it stands in the file: quoting of the argument, then
        // the string escapes of the format (a backslash becomes two).
        QTest::newRow("plain") << "bin" << "/bin/tarvik\" %f";
        QTest::newRow("blank and Cyrillic") << "Мои программы" << "/Мои программы/tarvik\" %f";
        // Two steps add up here: quoting turns a"b into a\"b, then the string escape doubles that
        // backslash, so the file holds two backslashes before the quote.
        QTest::newRow("double quote") << "a\"b" << "/a\\\\\"b/tarvik\" %f";
        QTest::newRow("dollar and backtick") << "$HOME`id`" << "/\\\\$HOME\\\\`id\\\\`/tarvik\" %f";
        // One backslash ends as four: quoting makes two of it, and the string escape doubles each
        // of those.
        QTest::newRow("backslash") << "a\\b" << "/a\\\\\\\\b/tarvik\" %f";
        // A percent sign begins a field code in Exec, so a literal one is doubled; otherwise the
        // %f inside the folder name would be replaced by a file path.
        QTest::newRow("percent") << "100%f" << "/100%%f/tarvik\" %f";
        // The break is written as a backslash and the letter n, with one backslash only. A raw
        // break would end the Exec line in the middle of the path.
        QTest::newRow("line break") << "a\nb" << "/a\\nb/tarvik\" %f";
    }

    void quotesTheProgramPathForExec()
    {
        QFETCH(QString, folder);
        QFETCH(QString, exec);
        DataHome home;
        RegisterFileType(home.Program(folder), home.Path());

        // The path of the programs folder is compared as it is, so the temporary folder's own path
        // must contain no character that needs escaping.
        QCOMPARE(home.DesktopExec(), u'"' + home.Path(QStringLiteral("programs")) + exec);
    }

    void passesTheFreedesktopChecks()
    {
        const QString validate = FindTool("desktop-file-validate");
        const QString xdgMime = FindTool("xdg-mime");
        // The test does not start the two update tools itself, but the xdg-mime lookups below
        // depend on the databases that such tools build.
        if (validate.isEmpty() || xdgMime.isEmpty() || FindTool("update-mime-database").isEmpty() ||
            FindTool("update-desktop-database").isEmpty())
            QSKIP("the freedesktop tools are not installed (scripts/setup.sh installs them)");
        DataHome home;
        RegisterFileType(home.Program(QStringLiteral("Мои программы 100%")), home.Path());
        const QString snapshot = home.Path(QStringLiteral("архив 1.fsi"));
        QFile file(snapshot);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is given because the content has zero bytes: without it the array would end
        // at the first of them.
        file.write(QByteArray("\x0e\x00\x00\x00", 4));
        file.close();

        const ToolRun validation = RunTool(validate, {home.Path(DESKTOP_ENTRY)}, home.Path());
        // The output is compared before the exit code, so that a failure shows what the validator
        // said. It must be empty, so mere warnings fail too.
        QCOMPARE(validation.output, QString());
        QCOMPARE(validation.exitCode, 0);
        QCOMPARE(RunTool(xdgMime, {"query", "filetype", snapshot}, home.Path()).output, QString(FSI_MIME_TYPE));
        QCOMPARE(RunTool(xdgMime, {"query", "default", FSI_MIME_TYPE}, home.Path()).output, "tarvik.desktop");
    }

    // Each row blocks a later step than the one before, and the expected lists show the order of
    // the work: first the MIME package, then the icons, last the desktop entry. What was written
    // before the blocked step stays.
    void stopsSilentlyAtAFolderItCannotWrite_data()
    {
        QTest::addColumn<QString>("blocked");  // made a regular file
        QTest::addColumn<QString>("dataHome");  // below the temporary folder
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("written");
        // A folder below a regular file cannot be made, not even by root.
        const QString program = m_programs.Program();
        QTest::newRow("data folder") << "file" << "file/data" << program << QStringList();
        QTest::newRow("MIME packages") << "mime/packages" << "" << program << QStringList();
        QTest::newRow("icons") << "icons" << "" << program << QStringList{MIME_PACKAGE};
        QTest::newRow("applications") << "applications" << "" << program
                                      << QStringList{MIME_ICON, APP_ICON, MIME_PACKAGE};
        // Nothing is blocked here: an empty program path costs only the desktop entry, since the
        // package and the icons do not depend on the path.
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
        // An empty dataHome stands for the temporary folder itself, because Path returns the
        // folder for an empty name.
        RegisterFileType(program, home.Path(dataHome));

        QCOMPARE(home.RegisteredFiles().keys(), written);
    }

    // The changes run in the programs folder, so "." is that folder and Tools is the program's
    // own. A row with an empty exposed column expects the registration to be accepted.
    void registersNoProgramThatOthersCouldReplace_data()
    {
        QTest::addColumn<QString>("change");   // a command run in the programs folder after a first registration
        QTest::addColumn<QString>("program");  // below the programs folder
        QTest::addColumn<QString>("exposed");  // the entry that allows it, below the data folder; empty: none
        QTest::addColumn<QString>("reason");   // %1: its path
        const QString anyone = QStringLiteral("в %1 может писать любой пользователь");
        QTest::newRow("own folder writable by all") << "chmod 777 Tools" << "Tools/tarvik" << "programs/Tools" << anyone;
        // The sticky bit keeps others from removing or renaming files they do not own, but not
        // from adding new ones. So it does not excuse the program's own folder, while for a folder
        // further up, as in the row "folder above sticky", it is enough.
        QTest::newRow("own folder sticky") << "chmod 1777 Tools" << "Tools/tarvik" << "programs/Tools" << anyone;
        // Mode 757 gives write permission to others but not to the group, so only the reason about
        // any user can apply.
        QTest::newRow("program writable by all") << "chmod 757 Tools/tarvik" << "Tools/tarvik"
                                                 << "programs/Tools/tarvik" << anyone;
        QTest::newRow("folder above writable by all") << "chmod 777 ." << "Tools/tarvik" << "programs" << anyone;
        QTest::newRow("folder above sticky") << "chmod 1777 ." << "Tools/tarvik" << "" << "";
        // The link leads to a folder that is accepted under its own name; the link alone is the
        // ground for refusal.
        QTest::newRow("link on the way") << "ln -s Tools Link" << "Link/tarvik" << "programs/Link"
                                         << "%1 - символическая ссылка";
        // Root alone can give a folder away (CI runs as root).
        QTest::newRow("folder of another user") << "chown nobody Tools" << "Tools/tarvik" << "programs/Tools"
                                                << "%1 принадлежит другому пользователю";
        QTest::newRow("folder of another group") << "chgrp nogroup Tools && chmod 775 Tools" << "Tools/tarvik"
                                                 << "programs/Tools" << "в %1 может писать группа";
        QTest::newRow("missing") << "rm Tools/tarvik" << "Tools/tarvik" << "programs/Tools/tarvik"
                                 << "не удалось получить сведения о %1";
    }

    // Registers twice: first with untouched permissions, so that an entry exists, then after the
    // change. Only so can the test see that a refusal also removes an earlier entry.
    void registersNoProgramThatOthersCouldReplace()
    {
        QFETCH(QString, change);
        QFETCH(QString, program);
        QFETCH(QString, exposed);
        QFETCH(QString, reason);
        DataHome home;
        RegisterFileType(home.Program(QStringLiteral("Tools")), home.Path());
        QVERIFY(home.RegisteredFiles().contains(DESKTOP_ENTRY));
        QProcess shell;
        shell.setWorkingDirectory(home.Path(QStringLiteral("programs")));
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), change + QStringLiteral(" 2>/dev/null")});
        QVERIFY(shell.waitForFinished());
        // An ordinary user's chown or chgrp fails here, and the row is skipped rather than failed.
        if (shell.exitCode() != 0)
            QSKIP("the change needs root (CI runs as root)");
        // Put together by hand: calling Program() again would set the permissions back and write
        // the file anew, undoing the change.
        const QString path = home.Path(QStringLiteral("programs/") + program);
        RegisterFileType(path, home.Path());

        QCOMPARE(WhyNotRegistered(path), exposed.isEmpty() ? QString() : reason.arg(home.Path(exposed)));
        // The entry of the first registration goes with the refusal.
        QCOMPARE(home.RegisteredFiles().contains(DESKTOP_ENTRY), exposed.isEmpty());
        // A refusal concerns the desktop entry alone; the file type itself stays known.
        QVERIFY(home.RegisteredFiles().contains(MIME_PACKAGE));
    }

    void findsTheUserDataFolder_data()
    {
        QTest::addColumn<QByteArray>("xdgDataHome");
        QTest::addColumn<QString>("expected");
        // The slash at the end is dropped, so paths can be joined to the result with one of their
        // own.
        QTest::newRow("absolute") << QByteArray("/srv/data/") << "/srv/data";
        QTest::newRow("relative is ignored") << QByteArray("data") << "/home/tester/.local/share";
        // An empty value counts as no value and leads to the folder below HOME.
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
        // Restored before the comparison: a failing QCOMPARE returns at once and would leave the
        // changed HOME to the tests that follow.
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedDataHome);

        QCOMPARE(found, expected);
    }

private:
    // A member rather than a local of the data function, since the temporary folder is deleted
    // with its object and the rows run only after that function has returned.
    DataHome m_programs;  // for the programs of the data functions
};

QTEST_GUILESS_MAIN(FileTypeRegistrationTest)
#include "FileTypeRegistrationTest.moc"
