/*
 * Builds item tables in breadth-first order: a folder's entries form one unbroken run that starts
 * at its m_nFirstChild and shares its m_nParent, with -1 as the parent at the top level.
 * SnapshotTree makes such a table, and MutatedSource walks its runs to write a changed copy in the
 * same layout. Random choices come from the caller's generator, so adding or reordering a draw
 * changes everything generated after it.
 */
#include "bench/compare/SyntheticTables.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

bool Chance(Random& random, double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; }

CAttributes SyntheticEntry(const std::u16string& parentPath, const std::u16string& name, bool folder, int parent, Random& random)
{
    CAttributes item;
    item.m_dwAttributes = folder ? 0x10 : 0;
    item.m_tCreated = 1600000000;
    item.m_tModified = 1600000000 + static_cast<int64_t>(random() % 1000000);
    item.m_nSize = folder ? 0 : static_cast<uint32_t>(random() % 100000);
    item.m_nParent = parent;
    if (!folder)
        std::memcpy(item.m_Digest, &item.m_tModified, 4);  // four bytes, as read from a snapshot file
    item.SetName(name);
    item.SetPath(parentPath + u"/" + name);
    return item;
}

std::u16string SyntheticName(const char* stem, long long number)
{
    const std::string text = stem + std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

CItemTable SnapshotTree(int entries, const std::u16string& root, Random& random)
{
    CItemTable table;
    table.Reserve(entries);
    long long serial = 0;
    auto fill = [&](int parent, const std::u16string& path) {
        const int count = 4 + static_cast<int>(random() % 37);
        for (int k = 0; k < count && table.GetSize() < entries; ++k) {
            const bool folder = Chance(random, 0.125);
            table.Add(SyntheticEntry(path, SyntheticName(folder ? "folder " : "file ", ++serial), folder, parent, random));
        }
    };
    fill(-1, root);
    // The table is its own queue: fill appends while the loop runs, so the size must be read anew
    // each time. Folders reached once the table is full get a first child one past the end, and
    // thus no entries.
    for (int i = 0; i < table.GetSize(); ++i) {
        if (!table[i].IsFolder())
            continue;
        table[i].m_nFirstChild = table.GetSize();
        fill(i, table[i].GetPath().Str());
    }
    return table;
}

CItemTable MutatedSource(const CItemTable& snapshot, Random& random)
{
    CItemTable source;
    source.Reserve(snapshot.GetSize() + snapshot.GetSize() / 20);
    std::vector<std::pair<int, int>> folders;  // (snapshot folder, source folder) still to list
    long long serial = 0;
    auto copyGroup = [&](int snapshotStart, int snapshotParent, int sourceParent, const std::u16string& path) {
        // A run has no stored length; it ends at the first entry with another parent or at the
        // table's end. A start of -1 copies nothing.
        for (int i = snapshotStart; i >= 0 && i < snapshot.GetSize() && snapshot[i].m_nParent == snapshotParent; ++i) {
            const CAttributes& from = snapshot[i];
            if (Chance(random, from.IsFolder() ? 0.002 : 0.03))
                continue;  // deleted (a folder with everything below it)
            CAttributes item = from;
            item.m_nParent = sourceParent;
            // The copied index refers to the snapshot; the loop over the folders below sets the
            // one valid in the source.
            item.m_nFirstChild = -1;
            item.ClearDigest();  // a fresh scan has no digests
            if (Chance(random, from.IsFolder() ? 0.002 : 0.005))
                item.SetName(SyntheticName("renamed ", ++serial));
            else if (!from.IsFolder() && Chance(random, 0.02))
                item.m_tModified += 1;  // touched: same size, new time
            else if (!from.IsFolder() && Chance(random, 0.02))
                item.m_nSize += 1;
            item.SetPath(path + u"/" + std::u16string(item.NameView()));
            const int index = source.Add(std::move(item));
            if (from.IsFolder())
                folders.emplace_back(i, index);
        }
        if (Chance(random, 0.2))
            source.Add(SyntheticEntry(path, SyntheticName("new ", ++serial), false, sourceParent, random));
    };
    const std::u16string_view first = snapshot.GetSize() > 0 ? snapshot[0].PathView() : std::u16string_view();
    // The root is the first entry's path without its last part: "/data/file 1" gives "/data". An
    // empty snapshot gives an empty root.
    copyGroup(0, -1, -1, std::u16string(first.substr(0, first.rfind(u'/'))));
    // copyGroup appends to the vector during this loop, so it goes by index and copies each pair
    // instead of holding a reference or iterator.
    for (size_t k = 0; k < folders.size(); ++k) {
        const auto [from, to] = folders[k];
        // Must be set before copyGroup adds the children, as the next free index is where their
        // run begins. Paths are built from the source folder, so a renamed folder's new name
        // reaches everything below it.
        source[to].m_nFirstChild = source.GetSize();
        copyGroup(snapshot[from].m_nFirstChild, from, to, source[to].GetPath().Str());
    }
    return source;
}

