/*
 * Recovers the real name of a chosen file or folder when Qt's text for it has lost bytes.
 * ChosenPath rebuilds the path from the root down, and EntryShownAs lists the folder reached so
 * far to find the entry behind each damaged part. The dialog does this in accept and keeps the
 * result, which Chosen then prefers to Qt's own selection.
 */
#include "ui/dialog/ChosenPath.h"

#include <QFile>
#include <optional>

#include "engine/platform/DirectoryListing.h"
#include "engine/platform/FileSystem.h"
#include "ui/dialog/QtText.h"

namespace {

// The one entry of `folder` whose name Qt shows as `shown`.
std::optional<CString> EntryShownAs(const CString& folder, const QString& shown)
{
    CDirectoryListing listing;
    // The path built so far is empty at the first part, which stands for the root folder.
    if (!listing.Open(folder.IsEmpty() ? CString(u"/") : folder))
        return std::nullopt;
    std::optional<CString> found;
    CFindData entry;
    while (listing.Next(entry)) {
        const std::string bytes = entry.name.ToFileName();
        if (QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))) != shown)
            continue;
        // The listing is read to its end even after a match, since only that proves the match is
        // the only one.
        if (found)
            return std::nullopt;  // two names Qt cannot tell apart
        found = entry.name;
    }
    return found;
}

}  // namespace

CString ChosenPath(const QString& qtPath)
{
    // Without U+FFFD there is nothing to recover, and a relative path gives no root to start the
    // walk from.
    if (!qtPath.contains(QChar::ReplacementCharacter) || !qtPath.startsWith(u'/'))
        return FromQtPath(qtPath);
    CString path;
    for (const QString& part : qtPath.split(u'/', Qt::SkipEmptyParts)) {
        if (!part.contains(QChar::ReplacementCharacter)) {
            path += u"/" + FromQtPath(part);
            continue;
        }
        const std::optional<CString> entry = EntryShownAs(path, part);
        // One unresolved part makes the rest unreachable, so the half-built path is dropped for
        // Qt's whole text.
        if (!entry)
            return FromQtPath(qtPath);
        path += u"/" + *entry;
    }
    return path;
}

CString CChosenPathDialog::Chosen() const
{
    if (!m_strFound.IsEmpty())
        return m_strFound;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? CString() : ChosenPath(files.constFirst());
}

void CChosenPathDialog::accept()
{
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && files.constFirst().contains(QChar::ReplacementCharacter)) {
        const CString found = ChosenPath(files.constFirst());
        if (PathFileExists(found)) {
            m_strFound = found;
            // Calls the base of QFileDialog directly, which closes the dialog without the
            // existence check that would refuse this name.
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}
