#pragma once
// A tree over one item table, with no object per entry: an item is its
// entry's index. The top level (the leading run of the table) is there at
// once; a folder's entries come in when the folder is first expanded
// (canFetchMore/fetchMore). Until then a folder reports children, so the
// view gives it an expander; a folder that turns out to be empty loses it.
//
// The model reads the table whenever the view asks, so the table must stay
// unchanged while the model shows it: set another table, or none, before a
// job rewrites or marks it.

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <unordered_map>

#include "engine/Attributes.h"

// The image of an entry: vanished, then changed (new, changed, or of
// another kind), then folder, then file.
int GetEntryImage(const CAttributes& entry);

class CItemTreeModel final : public QAbstractItemModel {
public:
    explicit CItemTreeModel(QObject* parent = nullptr);

    // Shows `table` from its top level, all folders closed; null shows nothing.
    void SetTable(const CItemTable* table);
    const CItemTable* Table() const { return m_pTable; }
    // Icons by image index, for Qt::DecorationRole.
    void SetIcons(QList<QIcon> icons);
    // The table index of an item; -1 for none.
    static int EntryOf(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const CAttributes& Entry(int entry) const { return m_pEntries[entry]; }
    bool IsFolderItem(const QModelIndex& index) const;
    // The run of a folder's entries: its start, or -1 when the first-child
    // value cannot start one (negative, past the table, or inside the top
    // level, where each entry already has its place), and its length.
    int RunStart(int folder) const;
    int RunLength(int folder) const;
    int FetchedCount(int folder) const;
    int RowOf(int entry) const;

    const CItemTable* m_pTable = nullptr;
    const CAttributes* m_pEntries = nullptr;
    int m_nCount = 0;
    int m_nTopLevel = 0;
    std::unordered_map<int, int> m_Fetched;  // expanded folder → number of its entries
    QList<QIcon> m_Icons;
};
