/*
 * Merges two tables into a new one by a breadth-first walk: the source's rows, and below their
 * folders the kept rows of the snapshot. CKeptMerge appends each row to the output table and its
 * origin to m_rows in step, so one index serves both. Run takes the rows in order, AddChildrenOf
 * chooses a row's children from the table it came from, and Add copies and relinks them.
 */
#include "store/KeptEntries.h"

#include <string>
#include <unordered_map>

namespace {

// A row's place in the table it was copied from; {false, -1} stands for the source's root.
struct Row {
    bool fromSnapshot;
    int index;
};

class CKeptMerge {
public:
    CKeptMerge(const CItemTable& source, const FolderSummary& sourceSummary, const CItemTable& snapshot,
               const KeptEntries& kept)
        : m_source(source), m_snapshot(snapshot), m_root(sourceSummary.m_strPath.Str()), m_kept(kept.rows),
          m_keptEntries(kept), m_visited(static_cast<size_t>(snapshot.GetSize()), false)
    {
        // Grouped by source row, with -1 for the root, which is the index AddChildrenOf looks up.
        for (const KeptEntry& entry : kept.tops)
            m_keptBelow[entry.sourceFolder].push_back(entry.snapshot);
        m_out.summary = sourceSummary;
    }

    TableWithKept Run()
    {
        m_out.table.Reserve(m_source.GetSize());
        AddChildrenOf({false, -1}, -1);
        // The rows are their own queue.
        for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
            CAttributes& item = m_out.table[row];
            if (!item.IsFolder())
                continue;
            // Children are appended at the end, so the present size is the index of the first one.
            // It must be set before AddChildrenOf, which may grow the table and leave `item`
            // dangling.
            item.m_nFirstChild = m_out.table.GetSize();
            AddChildrenOf(m_rows[static_cast<size_t>(row)], row);
        }
        int folders = 0;
        for (const CAttributes& item : m_out.table)
            folders += item.IsFolder() ? 1 : 0;
        m_out.summary.m_nFolders = folders;
        m_out.summary.m_nFiles = m_out.table.GetSize() - folders;
        return std::move(m_out);
    }

private:
    void AddChildrenOf(Row parent, int parentRow)
    {
        const CItemTable& table = parent.fromSnapshot ? m_snapshot : m_source;
        const int start = parent.index < 0 ? 0 : table[parent.index].m_nFirstChild;
        for (int child = start; InGroup(table, child, table.GetSize(), parent.index); ++child) {
            if (parent.fromSnapshot ? m_kept[static_cast<size_t>(child)] != 0 : !m_keptEntries.NotYet(child))
                Add({parent.fromSnapshot, child}, parentRow);
        }
        // Kept tops hang below source folders only; the children of a snapshot row were all found
        // in the loop above.
        if (parent.fromSnapshot)
            return;
        if (const auto found = m_keptBelow.find(parent.index); found != m_keptBelow.end()) {
            for (const int entry : found->second)
                Add({true, entry}, parentRow);
        }
    }

    void Add(Row row, int parentRow)
    {
        if (row.fromSnapshot) {
            // A damaged snapshot's groups may lead in a circle.
            if (m_visited[static_cast<size_t>(row.index)])
                return;
            // Each snapshot row enters at most once, which also bounds the loop in Run.
            m_visited[static_cast<size_t>(row.index)] = true;
        }
        CAttributes item = (row.fromSnapshot ? m_snapshot : m_source)[row.index];
        // The copied links are indexes into the old table. The first child stays -1 until Run
        // reaches the row, and for good if it is no folder.
        item.m_nParent = parentRow;
        item.m_nFirstChild = -1;
        if (row.fromSnapshot) {
            // Built from the parent's new path, as the snapshot row carries its own: below root
            // "/a", the name "x" becomes "/a/x".
            std::u16string path(parentRow < 0 ? m_root : m_out.table[parentRow].PathView());
            path += PATH_SEPARATOR;
            path += item.NameView();
            item.SetPath(path);
            item.m_bChanged = KEPT_ON_TARGET;
        }
        m_out.table.Add(std::move(item));
        m_rows.push_back(row);
    }

    const CItemTable& m_source;
    const CItemTable& m_snapshot;
    // A view into the caller's summary, which must outlive the merge.
    const std::u16string_view m_root;
    const std::vector<uint8_t>& m_kept;
    const KeptEntries& m_keptEntries;
    std::vector<bool> m_visited;
    std::unordered_map<int, std::vector<int>> m_keptBelow;
    std::vector<Row> m_rows;
    TableWithKept m_out;
};

}  // namespace

TableWithKept WithKeptEntries(const CItemTable& source, const FolderSummary& sourceSummary, const CItemTable& snapshot,
                              const KeptEntries& kept)
{
    return CKeptMerge(source, sourceSummary, snapshot, kept).Run();
}
