/*
 * Builds the temporary data folder and the program files in it, reads back what a registration
 * wrote and runs outside tools against that folder.
 */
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
    // Makes only the folders above; the last part of the path becomes the regular file.
    QDir().mkpath(QFileInfo(Path(relative)).path());
    QFile file(Path(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QString DataHome::Program(const QString& relative) const
{
    const QString folder = Path(QStringLiteral("programs/") + relative);
    // QVERIFY returns without a value, so it needs a lambda in a function that returns a string. A
    // failure is recorded, but the function goes on.
    [&] { QVERIFY(QDir().mkpath(folder)); }();
    constexpr auto kUserOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Climbs from the innermost folder up to "programs" and ends at the temporary folder, whose
    // path lacks that prefix. Without this a loose umask could leave a folder writable by others,
    // and the registration would be refused.
    for (QString made = folder; made.startsWith(Path(QStringLiteral("programs"))); made = QFileInfo(made).path())
        QFile::setPermissions(made, kUserOnly);
    const QString program = folder + QStringLiteral("/tarvik");
    QFile file(program);
    [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(kUserOnly);
    return program;
}

QMap<QString, QByteArray> DataHome::RegisteredFiles() const
{
    QMap<QString, QByteArray> files;
    for (const QString& relative : {MIME_PACKAGE, MIME_ICON, APP_ICON, DESKTOP_ENTRY}) {
        QFile file(Path(relative));
        // A file that is missing or cannot be read is left out, so the keys tell what was written.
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
    // After a timeout or a crash the exit code stays -1, so it cannot pass for success.
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll()).trimmed();
    return run;
}
