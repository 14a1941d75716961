/*
 * Installs a MIME package, one icon under two names and a desktop entry below a data folder, in
 * that order. Without the package nothing else is written, and the entry is touched only when both
 * icons are in place. WhyNotRegistered then decides whether the entry is written or removed. The
 * cache tools run last, because they read the folders filled before. The overload without
 * arguments passes the running program's path and UserDataHome() to the one that does the work.
 */
#include "app/FileTypeRegistration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

#include "engine/platform/OthersWriteAccess.h"

namespace {

// The MIME package names the type's icon; the desktop entry names "tarvik".
constexpr char MIME_ICON_NAME[] = "application-x-folder-scan-image";
constexpr char APP_ICON_NAME[] = "tarvik";
constexpr char EXEC_MARKER[] = "@TARVIK_EXEC@";
constexpr int CACHE_TOOL_TIMEOUT_MS = 10000;

QByteArray ResourceContent(const QString& name)
{
    QFile resource(name);
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

// Replaces the file as a whole, so that a reader never sees half of it.
bool WriteWholeFile(const QString& path, const QByteArray& content)
{
    // Empty content counts as a failure. ResourceContent returns an empty array for a resource it
    // cannot open, so a missing resource never replaces an existing file with an empty one.
    if (content.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    // After a failed open or a short write, commit() is not reached; QSaveFile then drops its
    // temporary file and the old file stays as it was.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

// Inside a quoted argument of Exec, these four are escaped with a backslash.
QString QuotedExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (QChar ch : argument) {
        if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\')
            quoted += u'\\';
        quoted += ch;
    }
    return quoted + u'"';
}

// The value as a desktop entry string: backslashes and line breaks escaped.
QString EscapedStringValue(const QString& value)
{
    QString escaped;
    for (QChar ch : value) {
        switch (ch.unicode()) {
        case u'\\': escaped += QStringLiteral("\\\\"); break;
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\t': escaped += QStringLiteral("\\t"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += ch;
        }
    }
    return escaped;
}

// The path is escaped in layers: as a quoted Exec argument first, then as a string value, since a
// reader undoes them in the opposite order. A dollar sign in the path becomes \$ in the first
// layer and \\$ in the second; one backslash ends up as four. If the template cannot be read, the
// result is empty and WriteWholeFile refuses it.
QByteArray DesktopEntry(const QString& programPath)
{
    QByteArray entry = ResourceContent(QStringLiteral(":/desktop/tarvik.desktop.in"));
    return entry.replace(EXEC_MARKER, EscapedStringValue(DesktopExecValue(programPath)).toUtf8());
}

void RunCacheTool(const QString& tool, const QString& folder)
{
    // The tools are optional: where one is not installed, the files stay written and only the
    // cache refresh is skipped.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {folder});
    // A tool that hangs must not hold the start; the caches it writes are replaced whole.
    if (!process.waitForFinished(CACHE_TOOL_TIMEOUT_MS) && process.state() != QProcess::NotRunning) {
        // waitForFinished also returns false for a tool that could not be started; the state check
        // above leaves only one still running after the timeout.
        process.kill();
        process.waitForFinished();
    }
}

}  // namespace

QString WhyNotRegistered(const QString& programPath)
{
    if (programPath.isEmpty())
        return QStringLiteral("путь программы неизвестен");
    // The path goes to the check as file-name bytes, the form CString::FromFileName takes; the
    // path found comes back the same way and is decoded for the message. It is the path the check
    // reports, which need not be the program's own.
    const auto exposure = FindWriteByOthers(CString::FromFileName(QFile::encodeName(programPath).toStdString()));
    if (!exposure)
        return {};
    const QString path = QFile::decodeName(QByteArray::fromStdString(exposure->path.ToFileName()));
    switch (exposure->access) {
    case OthersAccess::Unknown: return QStringLiteral("не удалось получить сведения о ") + path;
    case OthersAccess::Link: return path + QStringLiteral(" - символическая ссылка");
    case OthersAccess::ForeignOwner: return path + QStringLiteral(" принадлежит другому пользователю");
    case OthersAccess::GroupWrite: return QStringLiteral("в ") + path + QStringLiteral(" может писать группа");
    case OthersAccess::OtherWrite: return QStringLiteral("в ") + path + QStringLiteral(" может писать любой пользователь");
    }
    return {};
}

// The percent signs are doubled before " %f" is appended, or the field code would be doubled with
// them. For example, /opt/50%/tarvik gives "/opt/50%%/tarvik" %f, with the quotes as part of the
// value.
QString DesktopExecValue(const QString& programPath)
{
    // A percent sign of the path is doubled, so that only %f is a field code.
    return QuotedExecArgument(programPath).replace(u'%', QStringLiteral("%%")) + QStringLiteral(" %f");
}

QString UserDataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or empty variable is not an absolute path either, so it falls through to the home
    // folder just as a relative one does.
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    const QString home = QDir::homePath();
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return {};
    return home + QStringLiteral("/.local/share");
}

void RegisterFileType(const QString& programPath, const QString& dataHome)
{
    // An empty folder is UserDataHome's answer when no place is known; going on would build paths
    // from the root, such as /mime.
    if (dataHome.isEmpty())
        return;
    const QString mimeFolder = dataHome + QStringLiteral("/mime");
    const QString applicationsFolder = dataHome + QStringLiteral("/applications");
    const QString iconFolder = dataHome + QStringLiteral("/icons/hicolor/scalable/apps/");
    const QByteArray icon = ResourceContent(QStringLiteral(":/icons/131.svg"));

    if (!WriteWholeFile(mimeFolder + QStringLiteral("/packages/tarvik.xml"),
                        ResourceContent(QStringLiteral(":/desktop/tarvik.xml"))))
        return;
    const bool iconsWritten =
        WriteWholeFile(iconFolder + QLatin1String(MIME_ICON_NAME) + QStringLiteral(".svg"), icon) &&
        WriteWholeFile(iconFolder + QLatin1String(APP_ICON_NAME) + QStringLiteral(".svg"), icon);
    const QString entryPath = applicationsFolder + QStringLiteral("/tarvik.desktop");
    // Stays false when the entry could not be written, or when there was none to remove, and then
    // the desktop database is not rebuilt.
    bool entryChanged = false;
    if (iconsWritten) {
        // An entry would start whatever another user put at the program's
        // path; one left from an earlier start goes too.
        const QString refusal = WhyNotRegistered(programPath);
        if (refusal.isEmpty()) {
            entryChanged = WriteWholeFile(entryPath, DesktopEntry(programPath));
        } else {
            std::fputs(("tarvik: программа не связана с файлами .fsi: " + refusal + u'\n').toUtf8().constData(),
                       stderr);
            entryChanged = QFile::remove(entryPath);
        }
    }
    // Runs even when the icons failed, because the package is already in place by now and takes
    // effect through this cache.
    RunCacheTool(QStringLiteral("update-mime-database"), mimeFolder);
    if (entryChanged)
        RunCacheTool(QStringLiteral("update-desktop-database"), applicationsFolder);
}

void RegisterFileType()
{
    RegisterFileType(QCoreApplication::applicationFilePath(), UserDataHome());
}
