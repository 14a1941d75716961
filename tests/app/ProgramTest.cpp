#include <QFile>
#include <QProcess>
#include <QTest>

#include "RegistrationFixture.h"

namespace {

const QString PROGRAM = QStringLiteral(TARVIK_PROGRAM_PATH);

QProcessEnvironment EnvironmentWithout(std::initializer_list<const char*> names)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : names)
        environment.remove(QString::fromLatin1(name));
    return environment;
}

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void saysInOneLineThatItNeedsADisplay()
    {
        QProcess program;
        program.setProcessEnvironment(EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}));
        program.start(PROGRAM, {QStringLiteral("/tmp/a.fsi")});
        QVERIFY(program.waitForFinished(30000));

        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        const QByteArray message = program.readAllStandardError();
        QVERIFY2(message.contains("tarvik-cli"), message.constData());
        QCOMPARE(message.count('\n'), 1);
        QVERIFY(message.endsWith('\n'));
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
        QProcessEnvironment environment = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"});
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.Path(QStringLiteral("data")));
        program.setProcessEnvironment(environment);
        program.start(copy, {});
        QVERIFY(program.waitForStarted());

        const QString entry = home.Path(QStringLiteral("data/") + DESKTOP_ENTRY);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(entry), 30000);
        // The window runs until it is closed.
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();

        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("\nExec=\"" + copy.toUtf8() + "\" %f\n"));
        QFile icon(home.Path(QStringLiteral("data/") + APP_ICON));
        QVERIFY(icon.open(QIODevice::ReadOnly));
        QCOMPARE(icon.readAll(), ResourceContent(QStringLiteral(":/icons/131.svg")));
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
