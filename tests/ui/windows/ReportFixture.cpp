/*
 * Writes a small folder, saves its snapshot and then, if asked, alters the folder so that a
 * comparison finds differences. The log helpers pair each line's text with the image shown beside
 * it.
 */
#include "tests/ui/windows/ReportFixture.h"

#include "ui/windows/LogLine.h"

CChangedTarget::CChangedTarget(bool change)
{
    m_tree.File("target/a.txt", "first");
    m_tree.File("target/same.txt", "same");
    m_tree.File("target/docs/b.txt", "b");
    m_tree.File("target/docs/sub/c.txt", "c");
    m_tree.Folder("target/empty");
    m_tree.File("target/old/o.txt", "o");
    // Has to precede the changes below, or the snapshot would already contain them.
    m_strSnapshotFile = MakeSnapshotFile(m_tree, "target", "target.fsi");
    if (!change)
        return;
    // The text grows from 5 to 17 bytes, so the change shows in the size even if both writes get
    // the same time stamp.
    m_tree.File("target/a.txt", "first, and longer");
    m_tree.File("target/new.txt", "new");
    m_tree.Remove("target/old");
}

QString CChangedTarget::Path(std::string_view relative) const
{
    return ToQString(m_tree.Text(std::string("target/") + std::string(relative)));
}

QList<LogLine> LogLinesFrom(const CTarvikDlg& dialog, int first)
{
    const QStringList texts = LogTexts(dialog);
    QList<LogLine> lines;
    for (int i = first; i < texts.size(); ++i)
        lines.append({texts[i], dialog.GetLog().GetLineImage(i)});
    return lines;
}

QList<LogLine> LogLines(const CTarvikDlg& dialog) { return LogLinesFrom(dialog, 0); }

QString Separator() { return ToQString(SeparatorLine()); }

CString QuotedCommandLine(const CString& path) { return u"\"" + path + u"\""; }
