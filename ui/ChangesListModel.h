#pragma once
// The list of changes: the heading of the copy list, the source path of each
// file to copy, a separator, the heading of the delete list, and the
// recorded path of each vanished entry. One row of text per line, with no
// object per row.
//
// The rows hold their own copy of the paths (all in one buffer), so the
// list stays as the comparison left it while later jobs rewrite the tables.

#include <QAbstractListModel>
#include <QIcon>
#include <QList>
#include <cstddef>
#include <vector>

class CWorker;

class CChangesListModel final : public QAbstractListModel {
public:
    explicit CChangesListModel(QObject* parent = nullptr);

    // Rebuilds the rows from the worker's m_CopyList and m_DeleteList.
    void Fill(const CWorker& worker);
    // Icons by image index, for Qt::DecorationRole.
    void SetIcons(QList<QIcon> icons);

    QString RowText(int row) const;
    int RowImage(int row) const;  // IMG_NONE for the separator

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    enum class RowKind { CopyHeading, CopyPath, Separator, DeleteHeading, DeletePath };
    RowKind KindOf(int row) const;
    QString PathText(int path) const;

    bool m_bFilled = false;
    int m_nCopy = 0;
    int m_nDelete = 0;
    std::vector<char16_t> m_Text;    // the copy paths, then the delete paths
    std::vector<size_t> m_PathStart; // where each path begins in m_Text, and the end
    QList<QIcon> m_Icons;
};
