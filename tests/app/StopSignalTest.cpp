// A stop signal during a copy in the window: the program runs as the
// window program does (this test's own binary, started with --window, runs
// it with the answers of a user who saves the comparison into a new transfer
// folder and holds the copy of a large file in the middle), and then gets
// SIGTERM or SIGINT.

#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string_view>

#include "app/WindowProgram.h"
#include "engine/ReservedNames.h"
#include "tests/ui/dialog/ScriptedPrompts.h"
#include "tests/ui/windows/WindowTestSupport.h"
#include "ui/windows/CopyDlg.h"

namespace {

constexpr char kPausedLine[] = "paused";
constexpr qint64 kLargeFile = 384LL << 20;

template <class Dialog>
Dialog* OpenDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<Dialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The user's clicks: "Сохранить" once the comparison is done, OK in the copy
// dialog, and "Пауза" once the large file is being written.
void Drive()
{
    static int step = 0;
    CTarvikDlg* window = OpenDialog<CTarvikDlg>();
    CCopyDlg* copy = OpenDialog<CCopyDlg>();
    if (step == 0 && window && window->GetDlgItem(IDC_SAVE)->isEnabled()) {
        step = 1;
        // Runs the copy dialog in a loop of its own; the driving goes on in it.
        QTimer::singleShot(0, window, [window] { window->OnCommand(IDC_SAVE); });
    } else if (step == 1 && copy) {
        step = 2;
        copy->OnCommand(IDOK);
    } else if (step == 2 && copy && copy->m_FileProgress->value() > 0) {
        copy->OnCommand(IDC_COPY_PAUSE);
        std::puts(kPausedLine);
        std::fflush(stdout);
        return;
    }
    QTimer::singleShot(2, Drive);
}

void StartDriving() { QTimer::singleShot(0, Drive); }

int RunDrivenWindow(char* snapshot, const char* transfer)
{
    static CScriptedPrompts prompts;
    prompts.AnswerFolder(CString::FromFileName(transfer));
    qAddPreRoutine(StartDriving);
    char program[] = "tarvik";
    char* argv[] = {program, snapshot, nullptr};
    return RunWindowProgram(2, argv);
}

QStringList PartFiles(const QString& folder)
{
    return QDir(folder).entryList({QString::fromUtf16(TEMP_PREFIX) + "*"}, QDir::Files | QDir::Hidden);
}

}  // namespace

class StopSignalTest : public QObject {
    Q_OBJECT

private slots:
    void aStopSignalEndsACopyInOrder_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void aStopSignalEndsACopyInOrder()
    {
        QFETCH(int, signal);
        TempTree tree;
        tree.File("target/a.txt", "a");
        const CString snapshot = MakeSnapshotFile(tree, "target", "work.fsi");
        const std::string before = tree.Read("work.fsi");
        tree.File("target/big.bin");
        QVERIFY(QFile::resize(QString::fromStdString(tree.Path("target/big.bin")), kLargeFile));
        tree.Folder("home");
        const QString transfer = QString::fromStdString(tree.Path("transfer"));

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(tree.Path("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(tree.Path("home/data")));
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--window"), ToQString(snapshot), transfer});
        QVERIFY(program.waitForStarted());
        QByteArray output;
        while (!output.contains(kPausedLine) && program.waitForReadyRead(60000))
            output += program.readAllStandardOutput();
        QVERIFY2(output.contains(kPausedLine), program.readAllStandardError().constData());
        QCOMPARE(PartFiles(transfer).size(), 1);  // the large file, half written

        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(60000));

        // Ended by that signal, once all was in order.
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), signal);
        QCOMPARE(PartFiles(transfer), QStringList());
        QVERIFY(!QFile::exists(transfer + "/big.bin"));
        for (const char16_t* written : {SHELL_SCRIPT_NAME, MANIFEST_NAME})
            QVERIFY2(QFile::exists(transfer + "/" + QString::fromUtf16(written)), qPrintable(QString::fromUtf16(written)));
        QCOMPARE(tree.Read("work.fsi"), before);
        const QString log = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(log.contains(QStringLiteral("журнал окна:\n")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral(" Копирование прервано, передача неполная. Скопировано файлов: 0\n")),
                 qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Снимок не обновлён: копирование прервано")));
        QVERIFY(!log.contains(QStringLiteral("tarvik-cli apply")));  // nothing arrived to apply
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && std::string_view(argv[1]) == "--window")
        return RunDrivenWindow(argv[2], argv[3]);
    QCoreApplication application(argc, argv);
    StopSignalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StopSignalTest.moc"
