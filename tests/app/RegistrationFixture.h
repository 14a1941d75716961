#pragma once
// A temporary user data folder (XDG_DATA_HOME) and what the registration of
// the snapshot file type leaves in it, for the tests of the registration and
// of the program.

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

// The files the registration writes, relative to the data folder.
inline const QString MIME_PACKAGE = QStringLiteral("mime/packages/tarvik.xml");
inline const QString MIME_ICON = QStringLiteral("icons/hicolor/scalable/apps/application-x-folder-scan-image.svg");
inline const QString APP_ICON = QStringLiteral("icons/hicolor/scalable/apps/tarvik.svg");
inline const QString DESKTOP_ENTRY = QStringLiteral("applications/tarvik.desktop");

class DataHome {
public:
    DataHome();

    QString Path() const { return m_folder.path(); }
    QString Path(const QString& relative) const { return relative.isEmpty() ? Path() : m_folder.filePath(relative); }
    // Puts a regular file where the registration needs a folder.
    void Block(const QString& relative) const;
    // Makes an executable file "tarvik" in the folder `relative` below
    // "programs", every folder of it writable by the user alone; its path.
    QString Program(const QString& relative = QStringLiteral("Tarvik Tools")) const;

    // Each of the four files that exists, with its content.
    QMap<QString, QByteArray> RegisteredFiles() const;
    // The Exec= value of the desktop entry, empty when there is none.
    QString DesktopExec() const;

private:
    QTemporaryDir m_folder;
};

QByteArray ResourceContent(const QString& name);

struct ToolRun {
    int exitCode = -1;
    QString output;  // standard output and standard error, trimmed
};

// Runs a freedesktop tool with XDG_DATA_HOME set to `dataHome`.
ToolRun RunTool(const QString& tool, const QStringList& arguments, const QString& dataHome);
