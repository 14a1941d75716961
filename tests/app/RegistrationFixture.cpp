#include "RegistrationFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

DataHome::DataHome()
{
    QVERIFY(m_folder.isValid());
}

void DataHome::Block(const QString& relative) const
{
    QDir().mkpath(QFileInfo(Path(relative)).path());
    QFile file(Path(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QMap<QString, QByteArray> DataHome::RegisteredFiles() const
{
    QMap<QString, QByteArray> files;
    for (const QString& relative : {MIME_PACKAGE, MIME_ICON, APP_ICON, DESKTOP_ENTRY}) {
        QFile file(Path(relative));
        if (file.open(QIODevice::ReadOnly))
            files.insert(relative, file.readAll());
    }
    return files;
}

QString DataHome::DesktopExec() const
{
    const QByteArray entry = RegisteredFiles().value(DESKTOP_ENTRY);
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

QByteArray ResourceContent(const QString& name)
{
    QFile resource(name);
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

ToolRun RunTool(const QString& tool, const QStringList& arguments, const QString& dataHome)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    ToolRun run;
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll()).trimmed();
    return run;
}
