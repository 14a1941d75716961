/*
 * Turns a declared tree into a flat item table. Folders and files are first collected as nodes
 * that list their children; building then appends records level by level, so the children of one
 * folder form a single run. Node numbers and table indexes are separate numberings, joined by
 * arrays that each build renews. Raw records skip the tree and take their links as given. Finished
 * tables go into a worker state, whose result lists can be read back as text.
 */
#include "tests/compare/TableBuilder.h"

#include <cstring>

namespace {

void Describe(CAttributes& item, std::string_view name, bool folder, EntryMeta meta)
{
    item.m_dwAttributes = meta.attributes | (folder ? 0x10u : 0u);
    item.m_tCreated = meta.created;
    item.m_tModified = meta.modified;
    item.m_nSize = folder ? 0 : static_cast<decltype(item.m_nSize)>(meta.size);
    std::memset(item.m_Digest, meta.digestFill, DIGEST_SIZE);
    // Digits are taken in pairs: "90015098" sets bytes 0 to 3 and the rest keep the fill. An odd
    // last digit and digits beyond the digest's size are ignored.
    for (size_t k = 0; k + 1 < meta.digestHex.size() && k / 2 < DIGEST_SIZE; k += 2)
        item.m_Digest[k / 2] = static_cast<unsigned char>(std::stoi(meta.digestHex.substr(k, 2), nullptr, 16));
    item.SetName(CString::FromUtf8(name));
}

FolderSummary Summarize(const CItemTable& table, const CString& root)
{
    FolderSummary summary{root, 0, 0};
    for (const CAttributes& item : table)
        ++(item.IsFolder() ? summary.m_nFolders : summary.m_nFiles);
    return summary;
}

std::vector<std::string> PathsOf(const CItemTable& table, const CIndexList& list)
{
    std::vector<std::string> paths;
    for (const int index : list)
        paths.push_back(table[index].GetPath().ToFileName());
    return paths;
}

}  // namespace

int CTableBuilder::Add(std::string_view name, bool folder, int parent, EntryMeta meta)
{
    const int node = static_cast<int>(m_nodes.size());
    // The node's number is its position in m_nodes. A parent number beyond the known nodes makes
    // at() throw.
    m_nodes.push_back({std::string(name), folder, std::move(meta), parent, {}});
    (parent < 0 ? m_topLevel : m_nodes.at(static_cast<size_t>(parent)).children).push_back(node);
    return node;
}

int CTableBuilder::Folder(std::string_view name, int parent, EntryMeta meta) { return Add(name, true, parent, std::move(meta)); }

int CTableBuilder::File(std::string_view name, int parent, EntryMeta meta) { return Add(name, false, parent, std::move(meta)); }

void CTableBuilder::Append(CItemTable& table, int node, int parentIndex, const std::string& parentPath)
{
    const Node& from = m_nodes[static_cast<size_t>(node)];
    CAttributes item;
    Describe(item, from.name, from.folder, from.meta);
    item.m_nParent = parentIndex;
    const std::string path = parentPath + "/" + from.name;
    item.SetPath(CString::FromFileName(from.meta.path.empty() ? path : from.meta.path));
    m_indexOf[static_cast<size_t>(node)] = table.Add(std::move(item));
    // The tree path is kept even if the record points at a real file, so children still get the
    // root plus names.
    m_pathOf[static_cast<size_t>(node)] = path;
}

CItemTable CTableBuilder::Build(FolderSummary* summary)
{
    CItemTable table;
    std::vector<int> nodeAt;  // the node of each table index
    // Starting afresh lets one builder be built repeatedly. Before the first build the array is
    // empty and IndexOf throws.
    m_indexOf.assign(m_nodes.size(), -1);
    m_pathOf.assign(m_nodes.size(), {});
    for (const int node : m_topLevel) {
        Append(table, node, -1, m_root);
        nodeAt.push_back(node);
    }
    // The table grows while the loop runs and its size is read again on each pass, so appended
    // folders get their turn too.
    for (int i = 0; i < table.GetSize(); ++i) {
        const Node& folder = m_nodes[static_cast<size_t>(nodeAt[static_cast<size_t>(i)])];
        if (!folder.folder)
            continue;
        // Set before the children are appended, so the size is the first child's index. An empty
        // folder gets a value as well: with top-level folders D (empty) and E (holding f), both
        // get 2, and only f's parent, 1, shows whose child it is.
        table[i].m_nFirstChild = table.GetSize();
        for (const int child : folder.children) {
            Append(table, child, i, m_pathOf[static_cast<size_t>(nodeAt[static_cast<size_t>(i)])]);
            nodeAt.push_back(child);
        }
    }
    if (summary)
        *summary = Summarize(table, CString::FromFileName(m_root));
    return table;
}

CAttributes Raw(std::string_view name, bool folder, int parent, int firstChild, EntryMeta meta)
{
    CAttributes item;
    // Taken before meta is moved from on the next line.
    const std::string path = meta.path.empty() ? "/r/" + std::string(name) : meta.path;
    Describe(item, name, folder, std::move(meta));
    item.m_nParent = parent;
    item.m_nFirstChild = firstChild;
    item.SetPath(CString::FromFileName(path));
    return item;
}

void SetTables(WorkerState& state, CItemTable source, CItemTable snapshot)
{
    // The system's root: the digests of entries that stand for real files are read below it.
    state.m_Source = Summarize(source, u"");
    // Both summaries count entries, so they must be made before the tables are moved away.
    state.m_Snapshot = Summarize(snapshot, u"/r");
    state.m_SourceItems = std::move(source);
    state.m_SnapshotItems = std::move(snapshot);
}

// Copy entries are indexes into the source table, delete entries into the snapshot table; swapping
// the tables would name wrong files.
std::vector<std::string> CopyPaths(const WorkerState& state) { return PathsOf(state.m_SourceItems, state.m_CopyList); }

std::vector<std::string> DeletePaths(const WorkerState& state) { return PathsOf(state.m_SnapshotItems, state.m_DeleteList); }

std::vector<std::string> Lines(const CStringList& lines)
{
    std::vector<std::string> texts;
    for (const CString& line : lines)
        texts.push_back(line.ToFileName());
    return texts;
}
