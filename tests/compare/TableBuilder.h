#pragma once
// Item tables built in code: declare a tree, get the table that a scan of it
// would give (breadth-first, first-child values set as the walk sets them).
// Crafted, damaged tables are built from raw records with Raw.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Attributes.h"
#include "engine/WorkerState.h"

struct EntryMeta {
    uint64_t size = 0;  // cut to the record's size type
    int64_t created = 100;
    int64_t modified = 200;
    uint32_t attributes = 0;  // the folder bit is added for folders
    unsigned char digestFill = 0;  // every digest byte; 0 = no digest
    std::string digestHex{};  // the leading digest bytes instead (8 hex digits: as a snapshot file keeps it)
    std::string path{};  // the entry's path instead of root + names (to point at a real file)
};

class CTableBuilder {
public:
    explicit CTableBuilder(std::string root = "/r") : m_root(std::move(root)) {}

    // Node numbers; -1 is the root folder.
    int Folder(std::string_view name, int parent = -1, EntryMeta meta = {});
    int File(std::string_view name, int parent = -1, EntryMeta meta = {});

    // The table in scan order; IndexOf gives a node's index in it.
    CItemTable Build(FolderSummary* summary = nullptr);
    int IndexOf(int node) const { return m_indexOf.at(static_cast<size_t>(node)); }

private:
    struct Node {
        std::string name;
        bool folder;
        EntryMeta meta;
        int parent;
        std::vector<int> children;
    };
    int Add(std::string_view name, bool folder, int parent, EntryMeta meta);
    void Append(CItemTable& table, int node, int parentIndex, const std::string& parentPath);

    std::string m_root;
    std::vector<Node> m_nodes;
    std::vector<int> m_topLevel;
    std::vector<int> m_indexOf;
    std::vector<std::string> m_pathOf;
};

// One raw record: a crafted table can hold any parent and first-child value.
CAttributes Raw(std::string_view name, bool folder, int parent, int firstChild, EntryMeta meta = {});

// Puts both tables into the state with their summaries; the source's root
// is the system's root, below which every real file lies.
void SetTables(WorkerState& state, CItemTable source, CItemTable snapshot);

// The paths of m_CopyList and m_DeleteList, as UTF-8.
std::vector<std::string> CopyPaths(const WorkerState& state);
std::vector<std::string> DeletePaths(const WorkerState& state);
// A list of lines (m_Warnings), as UTF-8.
std::vector<std::string> Lines(const CStringList& lines);
