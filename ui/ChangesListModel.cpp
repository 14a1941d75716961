/*
 * Presents the result of a comparison as one flat list: a heading and the paths to copy, a
 * separator, a heading and the paths to delete. Fill copies the paths out of the worker into one
 * text buffer, so later rows are served without it. For each row that data is asked for, KindOf
 * tells what stands there, and text and image follow from that.
 */
#include "ui/ChangesListModel.h"

#include "engine/Worker.h"
#include "ui/ImageIndex.h"

namespace {

// Sixty hyphens with one space between each two.
const QString& SeparatorText()
{
    static const QString text = [] {
        QString line = QStringLiteral("-");
        for (int k = 1; k < 60; ++k)
            line += QStringLiteral(" -");
        return line;
    }();
    return text;
}

void AppendPaths(const CItemTable& table, const CIndexList& list, std::vector<char16_t>& text,
                 std::vector<size_t>& starts)
{
    for (const int index : list) {
        const std::u16string_view path = table[index].PathView();
        // An offset, not a pointer, since the buffer may move as it grows.
        starts.push_back(text.size());
        text.insert(text.end(), path.begin(), path.end());
    }
}

}  // namespace

CChangesListModel::CChangesListModel(QObject* parent) : QAbstractListModel(parent) {}

void CChangesListModel::Fill(const CWorker& worker)
{
    beginResetModel();
    // The row arithmetic takes these counts for the lengths of m_CopyList and m_DeleteList; if
    // they differed, rows would show the wrong paths.
    m_nCopy = worker.GetCount(6);
    m_nDelete = worker.GetCount(7);
    m_Text.clear();
    m_PathStart.clear();
    m_PathStart.reserve(static_cast<size_t>(m_nCopy) + static_cast<size_t>(m_nDelete) + 1);
    AppendPaths(worker.m_SourceItems, worker.m_CopyList, m_Text, m_PathStart);
    AppendPaths(worker.m_SnapshotItems, worker.m_DeleteList, m_Text, m_PathStart);
    // The closing offset gives the last path its end, as PathText reads the start of the next one.
    m_PathStart.push_back(m_Text.size());
    m_Text.shrink_to_fit();
    m_bFilled = true;
    endResetModel();
}

void CChangesListModel::SetIcons(QList<QIcon> icons)
{
    m_Icons = std::move(icons);
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

int CChangesListModel::rowCount(const QModelIndex& parent) const
{
    // The 3 are two headings and the separator, present even when both lists are empty.
    return parent.isValid() || !m_bFilled ? 0 : m_nCopy + m_nDelete + 3;
}

CChangesListModel::RowKind CChangesListModel::KindOf(int row) const
{
    // With 2 paths to copy and 1 to delete: row 0 heading, 1 and 2 copies, 3 separator, 4 heading,
    // 5 deletion.
    if (row == 0)
        return RowKind::CopyHeading;
    if (row <= m_nCopy)
        return RowKind::CopyPath;
    if (row == m_nCopy + 1)
        return RowKind::Separator;
    return row == m_nCopy + 2 ? RowKind::DeleteHeading : RowKind::DeletePath;
}

QString CChangesListModel::PathText(int path) const
{
    const size_t start = m_PathStart[static_cast<size_t>(path)];
    const size_t end = m_PathStart[static_cast<size_t>(path) + 1];
    return QString::fromUtf16(m_Text.data() + start, static_cast<qsizetype>(end - start));
}

QString CChangesListModel::RowText(int row) const
{
    switch (KindOf(row)) {
    case RowKind::CopyHeading:
        return QStringLiteral("Необходимо скопировать: %1").arg(m_nCopy);
    case RowKind::CopyPath:
        return PathText(row - 1);
    case RowKind::Separator:
        return SeparatorText();
    case RowKind::DeleteHeading:
        return QStringLiteral("Необходимо удалить: %1").arg(m_nDelete);
    case RowKind::DeletePath:
        // Deletions follow the copies in the buffer: in a list with 2 copies, row 5 is path 2, the
        // first deletion.
        return PathText(row - 3);
    }
    return QString();
}

int CChangesListModel::RowImage(int row) const
{
    switch (KindOf(row)) {
    case RowKind::CopyHeading:
    case RowKind::DeleteHeading:
        return IMG_INFO;
    case RowKind::CopyPath:
        return IMG_COPY;
    case RowKind::DeletePath:
        return IMG_DELETE;
    case RowKind::Separator:
        break;
    }
    return IMG_NONE;
}

QVariant CChangesListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return RowText(index.row());
    case Qt::DecorationRole:
        // QList::value gives an empty icon for an index outside the list, so this works before
        // SetIcons.
        return m_Icons.value(RowImage(index.row()));
    case ROLE_IMAGE:
        return RowImage(index.row());
    default:
        return QVariant();
    }
}
