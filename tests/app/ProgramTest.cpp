/*
 * Runs the built window program as a separate process and checks what it prints and which files it
 * registers at its start. Two tests copy the program into a DataHome, start the copy through
 * StartWindow and wait for its output or files; as the window does not close by itself, they kill
 * it before the last checks. The remaining test starts it without a display and expects it to end
 * with an error.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "RegistrationFixture.h"

namespace {

const QString PROGRAM = QStringLiteral(TARVIK_PROGRAM_PATH);

// Starts from the environment of the test itself, so PATH and the like are kept and only the named
// variables are missing.
QProcessEnvironment EnvironmentWithout(std::initializer_list<const char*> names)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : names)
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// Starts the window program at `path` offscreen, with the data folder below `home`.
void StartWindow(QProcess& program, const QString& path, const DataHome& home)
{
    QProcessEnvironment environment = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"});
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps the registration out of the data folder of the user who runs the tests.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.Path(QStringLiteral("data")));
    program.setProcessEnvironment(environment);
    program.start(path, {});
}

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void saysInOneLineThatItNeedsADisplay()
    {
        QProcess program;
        // QT_QPA_PLATFORM goes too: if the test run itself is set to offscreen, the program would
        // inherit that and start without needing a display.
        program.setProcessEnvironment(EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}));
        program.start(PROGRAM, {QStringLiteral("/tmp/a.fsi")});
        QVERIFY(program.waitForFinished(30000));

        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        const QByteArray message = program.readAllStandardError();
        QVERIFY2(message.contains("tarvik-cli"), message.constData());
        // One line break in all, and that one at the end, makes exactly one line.
        QCOMPARE(message.count('\n'), 1);
        QVERIFY(message.endsWith('\n'));
    }

    void saysOnceWhyAProgramThatOthersCouldReplaceIsNotRegistered()
    {
        DataHome home;
        const QString folder = home.Path(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        // Set explicitly after the folder is made, because the umask usually takes the write
        // permission for others away from new folders.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::WriteOther | QFile::ExeOther));
        const QString copy = folder + QStringLiteral("/tarvik");
        // QFile::copy carries the permissions over as well, so the copy can be executed.
        QVERIFY(QFile::copy(PROGRAM, copy));
        QProcess program;
        StartWindow(program, copy, home);
        QVERIFY(program.waitForStarted());

        QByteArray errors;
        const QByteArray line = "tarvik: программа не связана с файлами .fsi: в " + folder.toUtf8() +
                                " может писать любой пользователь\n";
        // The condition is evaluated anew at each poll and adds what has arrived since. Reading
        // consumes the output, so without the sum a line that comes in two pieces would never be
        // found.
        QTRY_VERIFY_WITH_TIMEOUT((errors += program.readAllStandardError()).contains(line), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.Path(QStringLiteral("data/") + MIME_PACKAGE)), 30000);
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();

        // What came between the last poll and the end is added, so that a repeated message would
        // be counted as well.
        QCOMPARE((errors + program.readAllStandardError()).count(line), 1);
        QVERIFY(!QFile::exists(home.Path(QStringLiteral("data/") + DESKTOP_ENTRY)));
    }

    void registersItsOwnPlaceAtStart()
    {
        // A copy in a folder with a blank: the entry must name the program
        // that runs, wherever it is.
        DataHome home;
        const QString copy = home.Path(QStringLiteral("Мои программы/tarvik"));
        QVERIFY(QDir().mkpath(home.Path(QStringLiteral("Мои программы"))));
        QVERIFY(QFile::copy(PROGRAM, copy));
        QProcess program;
        StartWindow(program, copy, home);
        QVERIFY(program.waitForStarted());

        const QString entry = home.Path(QStringLiteral("data/") + DESKTOP_ENTRY);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(entry), 30000);
        // The window runs until it is closed.
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();

        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The line breaks on both sides tie the match to a whole Exec line. The blank needs no
        // escape within the quotes, so the path appears unchanged.
        QVERIFY(file.readAll().contains("\nExec=\"" + copy.toUtf8() + "\" %f\n"));
        // Needs no wait of its own: the icons are written before the desktop entry, which is
        // already there.
        QFile icon(home.Path(QStringLiteral("data/") + APP_ICON));
        QVERIFY(icon.open(QIODevice::ReadOnly));
        QCOMPARE(icon.readAll(), ResourceContent(QStringLiteral(":/icons/131.svg")));
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
