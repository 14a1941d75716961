#pragma once
// A folder with a saved snapshot of it, changed after the snapshot: the
// workflow of the main window finds one changed file, one new file and one
// vanished folder in it. And the log read back as text and picture.

#include <QList>
#include <QPair>
#include <QStringList>

#include "tests/ui/windows/WindowTestSupport.h"

class CChangedTarget {
public:
    // `change`: false leaves the folder as the snapshot saw it.
    explicit CChangedTarget(bool change = true);

    // "target" as the window logs it, and a path below it.
    CString Folder() const { return m_tree.Text("target"); }
    QString Path(std::string_view relative) const;

    TempTree m_tree;
    CString m_strSnapshotFile;

    // Entries of the snapshot (the root's entries and everything below).
    static constexpr int SNAPSHOT_FOLDERS = 4;  // docs, docs/sub, empty, old
    static constexpr int SNAPSHOT_FILES = 5;    // a.txt, same.txt, docs/b.txt, docs/sub/c.txt, old/o.txt
    static constexpr int SOURCE_ENTRIES = 8;    // the old folder gone, new.txt added
};

using LogLine = QPair<QString, int>;

// The log's lines without their time stamps, with their pictures.
QList<LogLine> LogLines(const CTarvikDlg& dialog);
// The log's lines from `first` on.
QList<LogLine> LogLinesFrom(const CTarvikDlg& dialog, int first);
QString Separator();

// The command line of a program started with a snapshot file.
CString QuotedCommandLine(const CString& path);
