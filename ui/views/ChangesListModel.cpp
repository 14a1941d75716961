/*
 * Presents the result of a comparison as one flat table whose rows are computed on demand. Fill
 * copies the paths of both lists out of the worker; after that the model no longer reads the
 * worker. What a row shows follows from its number and the two list sizes alone: KindOf sorts the
 * row into a kind, and the text and image are chosen from that kind. Row arithmetic therefore has
 * to agree between rowCount, KindOf and RowText.
 */
#include "ui/views/ChangesListModel.h"

#include "ui/views/ImageIndex.h"
#include "worker/Worker.h"

namespace {

// Sixty hyphens with one space between each two.
const QString& SeparatorText()
{
    // Built on the first call and shared by later ones; 60 hyphens and 59 spaces make 119
    // characters.
    static const QString text = [] {
        QString line = QStringLiteral("-");
        for (int k = 1; k < 60; ++k)
            line += QStringLiteral(" -");
        return line;
    }();
    return text;
}

}  // namespace

CChangesListModel::CChangesListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CChangesListModel::Fill(const CWorker& worker)
{
    beginResetModel();
    m_CopyPaths.Assign(worker.State().m_SourceItems, worker.State().m_CopyList, worker.State().m_Source.m_strPath);
    m_DeletePaths.Assign(worker.State().m_SnapshotItems, worker.State().m_DeleteList, worker.State().m_Snapshot.m_strPath);
    // Tells a model that was never filled, which has no rows, from a comparison that found
    // nothing, which still has its two headings and the separator.
    m_bFilled = true;
    endResetModel();
}

void CChangesListModel::SetIcons(QList<QIcon> icons)
{
    m_Icons = std::move(icons);
    // Without rows there is no valid index to announce. Column 0 is enough, as the other column
    // has no icons.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

int CChangesListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_bFilled ? 0 : CopyCount() + DeleteCount() + 3;
}

int CChangesListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CChangesListModel::headerData(int, Qt::Orientation orientation, int role) const
{
    return orientation == Qt::Horizontal && role == Qt::DisplayRole ? QStringLiteral("...") : QVariant();
}

CChangesListModel::RowKind CChangesListModel::KindOf(int row) const
{
    // With 2 paths to copy and 3 to delete there are 8 rows: 0 is the copy heading, 1 and 2 its
    // paths, 3 the separator, 4 the delete heading, 5 to 7 its paths. The row must be in range,
    // because anything past the delete heading counts as a delete path.
    if (row == 0)
        return RowKind::CopyHeading;
    if (row <= CopyCount())
        return RowKind::CopyPath;
    if (row == CopyCount() + 1)
        return RowKind::Separator;
    return row == CopyCount() + 2 ? RowKind::DeleteHeading : RowKind::DeletePath;
}

QString CChangesListModel::RowText(int row) const
{
    switch (KindOf(row)) {
    case RowKind::CopyHeading:
        return QStringLiteral("Необходимо скопировать: %1").arg(CopyCount());
    case RowKind::CopyPath:
        return m_CopyPaths.GetAt(row - 1);
    case RowKind::Separator:
        return SeparatorText();
    case RowKind::DeleteHeading:
        return QStringLiteral("Необходимо удалить: %1").arg(DeleteCount());
    case RowKind::DeletePath:
        // Skips the copy paths, both headings and the separator: in the example of KindOf, row 5
        // gives 5 - 2 - 3 = 0, the first delete path.
        return m_DeletePaths.GetAt(row - CopyCount() - 3);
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
    if (!index.isValid() || index.column() != 0 || index.row() >= rowCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:  // a long path is cut short in the column
        return RowText(index.row());
    case Qt::DecorationRole:
        // value() gives an empty icon for an index outside the list, which covers IMG_NONE and a
        // model that has no icons yet.
        return m_Icons.value(RowImage(index.row()));
    case ROLE_IMAGE:
        return RowImage(index.row());
    default:
        return QVariant();
    }
}
