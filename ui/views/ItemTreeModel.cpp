/*
 * Maps a flat table of entries onto Qt's tree interface by storing each entry's table index in the
 * model index. A folder's entries stand together in the table, starting at its first-child value
 * and each naming the folder as parent, so rows and parents are worked out by subtraction.
 * SetTable starts afresh with the top level; fetchMore then adds one folder's run at a time and
 * records its length. That record decides which child rows exist, so index, rowCount and
 * hasChildren all depend on it.
 */
#include "ui/views/ItemTreeModel.h"

#include "ui/views/ImageIndex.h"

// The flags win over the kind: a vanished or changed folder does not show the folder image.
int GetEntryImage(const CAttributes& entry)
{
    if (entry.m_bVanished)
        return IMG_DELETE;
    if (entry.m_bChanged)
        return IMG_COPY;
    return entry.IsFolder() ? IMG_FOLDER : IMG_FILE;
}

CItemTreeModel::CItemTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void CItemTreeModel::SetTable(const CItemTable* table)
{
    beginResetModel();
    m_pTable = table;
    // Pointer and count are taken once and used until the next SetTable, so they must change
    // together, inside the reset.
    m_pEntries = table ? table->GetData() : nullptr;
    m_nCount = table ? table->GetSize() : 0;
    m_Fetched.clear();
    // The top level is the leading run of entries that share entry 0's parent.
    m_nTopLevel = 0;
    // The bound is tested first, so an empty or null table never reaches Entry(0). With parents
    // -1, -1, -1, 0, 0, 2 the top level is entries 0 to 2.
    while (m_nTopLevel < m_nCount && Entry(m_nTopLevel).m_nParent == Entry(0).m_nParent)
        ++m_nTopLevel;
    endResetModel();
}

void CItemTreeModel::SetIcons(QList<QIcon> icons)
{
    m_Icons = std::move(icons);
    if (m_nTopLevel > 0)
        emit dataChanged(index(0, 0), index(m_nTopLevel - 1, 0), {Qt::DecorationRole});
    // Folders not yet fetched have no items to repaint; they get the new icons when their rows
    // come in.
    for (const auto& [folder, count] : m_Fetched) {
        const QModelIndex parent = createIndex(RowOf(folder), 0, quintptr(folder));
        if (count > 0)
            emit dataChanged(index(0, 0, parent), index(count - 1, 0, parent), {Qt::DecorationRole});
    }
}

int CItemTreeModel::EntryOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

int CItemTreeModel::RunStart(int folder) const
{
    const int start = Entry(folder).m_nFirstChild;
    // In the example of SetTable, folder 0 with first child 3 has its run at 3, while a first
    // child of 0, 1 or 2 is refused.
    return start >= m_nTopLevel && start < m_nCount ? start : -1;
}

int CItemTreeModel::RunLength(int folder) const
{
    const int start = RunStart(folder);
    if (start < 0)
        return 0;
    int end = start;
    // The run ends at the first entry of another parent: from 3, entries 3 and 4 belong to folder
    // 0 and entry 5 does not, so the length is 2. A start that already belongs to another folder
    // gives 0.
    while (end < m_nCount && Entry(end).m_nParent == folder)
        ++end;
    return end - start;
}

int CItemTreeModel::FetchedCount(int folder) const
{
    const auto found = m_Fetched.find(folder);
    // Gives 0 both for a folder not fetched and for one found empty; callers that must tell them
    // apart ask m_Fetched.contains.
    return found == m_Fetched.end() ? 0 : found->second;
}

// An item exists only for an entry in its folder's run (or in the top
// level), so its parent and row follow from the entry alone.
int CItemTreeModel::RowOf(int entry) const
{
    // Top-level rows equal their table index. Below, the row is the distance from the run's start:
    // entry 4 in folder 0 is row 4 - 3 = 1.
    return entry < m_nTopLevel ? entry : entry - RunStart(Entry(entry).m_nParent);
}

bool CItemTreeModel::IsFolderItem(const QModelIndex& index) const
{
    return index.isValid() && index.column() == 0 && Entry(EntryOf(index)).IsFolder();
}

QModelIndex CItemTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return QModelIndex();
    if (!parent.isValid())
        return row < m_nTopLevel ? createIndex(row, 0, quintptr(row)) : QModelIndex();
    const int folder = EntryOf(parent);
    // Limited by the fetched count, not the run's real length, so no index is handed out for a row
    // the view has not been told about.
    if (row >= FetchedCount(folder))
        return QModelIndex();
    return createIndex(row, 0, quintptr(RunStart(folder) + row));
}

QModelIndex CItemTreeModel::parent(const QModelIndex& child) const
{
    const int entry = EntryOf(child);
    // Also catches an invalid child, whose entry is -1.
    if (entry < m_nTopLevel)
        return QModelIndex();
    const int folder = Entry(entry).m_nParent;
    return createIndex(RowOf(folder), 0, quintptr(folder));
}

int CItemTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_nTopLevel;
    return parent.column() == 0 ? FetchedCount(EntryOf(parent)) : 0;
}

int CItemTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool CItemTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_nTopLevel > 0;
    if (!IsFolderItem(parent))
        return false;
    const int folder = EntryOf(parent);
    // A folder not yet expanded offers an expander, as if it had entries.
    return !m_Fetched.contains(folder) || FetchedCount(folder) > 0;
}

bool CItemTreeModel::canFetchMore(const QModelIndex& parent) const
{
    return IsFolderItem(parent) && !m_Fetched.contains(EntryOf(parent));
}

void CItemTreeModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int folder = EntryOf(parent);
    const int length = RunLength(folder);
    if (length == 0) {
        // Recording the 0 stops canFetchMore from offering the folder again, and it must come
        // before the signal, as the view then asks hasChildren. An empty range cannot be announced
        // through beginInsertRows.
        m_Fetched.emplace(folder, 0);
        // The view keeps the expander it drew until the item changes.
        emit dataChanged(parent, parent);
        return;
    }
    // The last row is inclusive. rowCount reads m_Fetched, so the entry must be added between the
    // begin and end calls: the view sees the old count before and the new one after.
    beginInsertRows(parent, 0, length - 1);
    m_Fetched.emplace(folder, length);
    endInsertRows();
}

QVariant CItemTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const CAttributes& entry = Entry(EntryOf(index));
    switch (role) {
    case Qt::DisplayRole: {
        const std::u16string_view name = entry.NameView();
        return QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
    }
    case Qt::DecorationRole:
        return m_Icons.value(GetEntryImage(entry));
    case ROLE_IMAGE:
        return GetEntryImage(entry);
    case ROLE_ENTRY:
        return EntryOf(index);
    default:
        return QVariant();
    }
}

Qt::ItemFlags CItemTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Lets a view skip the child questions for files; it must agree with hasChildren, which is
    // false for them.
    if (!Entry(EntryOf(index)).IsFolder())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}
