#pragma once
// The list of changes: the heading of the copy list, the source path of each
// file to copy, a separator, the heading of the delete list, and the
// recorded path of each vanished entry. One row of text per line, with no
// object per row. Two columns, as the information log has ("..." both, the
// second always empty), so that a report view sets both up alike.
//
// The rows hold their own copy of the paths, so the list stays as the
// comparison left it while later jobs rewrite the tables.

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

#include "ui/views/PathList.h"

class CWorker;

class CChangesListModel final : public QAbstractTableModel {
public:
    explicit CChangesListModel(QObject* parent = nullptr);

    // Rebuilds the rows from the worker's m_CopyList and m_DeleteList.
    void Fill(const CWorker& worker);
    // Icons by image index, for Qt::DecorationRole.
    void SetIcons(QList<QIcon> icons);

    QString RowText(int row) const;
    int RowImage(int row) const;  // IMG_NONE for the separator

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum class RowKind { CopyHeading, CopyPath, Separator, DeleteHeading, DeletePath };
    RowKind KindOf(int row) const;

    int CopyCount() const { return m_CopyPaths.GetSize(); }
    int DeleteCount() const { return m_DeletePaths.GetSize(); }

    bool m_bFilled = false;
    CPathList m_CopyPaths;
    CPathList m_DeletePaths;
    QList<QIcon> m_Icons;
};
