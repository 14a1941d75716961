#include "tests/transfer/ScriptFixture.h"
#include "transfer/DeletionScript.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>

CDeclaredTable::CDeclaredTable(std::u16string root, char16_t separator)
    : m_root(std::move(root)), m_separator(separator) {}

CDeclaredTable& CDeclaredTable::Add(std::u16string_view relative, uint32_t attributes, int32_t changed)
{
    NodeOf(relative, attributes, changed);
    return *this;
}

int CDeclaredTable::NodeOf(std::u16string_view relative, uint32_t attributes, int32_t changed)
{
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].relative == relative)
            return static_cast<int>(i);
    }
    const size_t cut = relative.rfind(u'/');
    const int parent = cut == std::u16string_view::npos ? -1 : NodeOf(relative.substr(0, cut), FOLDER, 0);
    m_nodes.push_back({std::u16string(relative), attributes, changed, parent});
    return static_cast<int>(m_nodes.size() - 1);
}

CItemTable CDeclaredTable::Build()
{
    CItemTable table;
    m_indexOfNode.assign(m_nodes.size(), -1);
    std::deque<int> folders{-1};
    for (; !folders.empty(); folders.pop_front()) {
        const int folder = folders.front();
        for (size_t node = 0; node < m_nodes.size(); ++node) {
            if (m_nodes[node].parent != folder)
                continue;
            const Node& declared = m_nodes[node];
            std::u16string path = m_root + m_separator + declared.relative;
            for (char16_t& ch : path) {
                if (ch == u'/' && m_separator != u'/')
                    ch = m_separator;
            }
            CAttributes entry;
            entry.SetTexts(std::u16string_view(declared.relative).substr(declared.relative.rfind(u'/') + 1), path);
            entry.m_dwAttributes = declared.attributes;
            entry.m_bChanged = declared.changed;
            entry.m_nParent = folder < 0 ? -1 : m_indexOfNode[static_cast<size_t>(folder)];
            const int index = table.Add(entry);
            m_indexOfNode[node] = index;
            if (entry.m_nParent >= 0 && table[entry.m_nParent].m_nFirstChild < 0)
                table[entry.m_nParent].m_nFirstChild = index;
            folders.push_back(static_cast<int>(node));
        }
    }
    return table;
}

int CDeclaredTable::IndexOf(std::u16string_view relative) const
{
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].relative == relative)
            return m_indexOfNode.at(i);
    }
    ADD_FAILURE() << "not declared: " << CString(relative).ToFileName();
    return -1;
}

void ScriptFixture::WriteScripts(const std::vector<std::u16string>& vanished)
{
    worker.state.m_SnapshotItems = snapshot.Build();
    worker.state.m_SourceItems = source.Build();
    worker.state.m_Snapshot.m_strPath = snapshot.Root();
    worker.state.m_Source.m_strPath = source.Root();
    worker.state.m_DeleteList.RemoveAll();
    for (const std::u16string& relative : vanished)
        worker.state.m_DeleteList.Add(snapshot.IndexOf(relative));
    worker.path = tree.Text("out");
    tree.Folder("out");
    CDeletionScripts(worker.Context()).Write();
}

namespace {

std::vector<std::string> Lines(std::string_view text, std::string_view end)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
        const size_t cut = std::min(text.find(end, start), text.size());
        lines.emplace_back(text.substr(start, cut - start));
        start = cut + end.size();
    }
    return lines;
}

}  // namespace

std::vector<std::string> BatchBody(std::string_view script)
{
    std::vector<std::string> lines = Lines(script, "\r\n");
    const auto closing = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("IF EXIST \"RemoveFiles.") || line.starts_with("pause");
    });
    lines.erase(closing, lines.end());
    lines.erase(lines.begin(), lines.begin() + std::min<size_t>(4, lines.size()));
    return lines;
}

std::vector<std::string> ShellBody(std::string_view script)
{
    const std::vector<std::string> lines = Lines(script, "\n");
    const auto functionsEnd = std::find(lines.rbegin(), lines.rend(), "}").base();
    const auto closing = std::find_if(functionsEnd, lines.end(), [](const std::string& line) {
        return line.starts_with("rm -f -- 'RemoveFiles.bat'");
    });
    std::vector<std::string> body;
    std::copy_if(functionsEnd, closing, std::back_inserter(body),
                 [](const std::string& line) { return !line.empty(); });
    return body;
}

std::set<std::string> ListTree(const TempTree& tree, std::string_view relative)
{
    namespace fs = std::filesystem;
    const std::string top = tree.Path(relative);
    std::set<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string().substr(top.size() + 1);
        if (it->is_symlink())
            entries.insert(path + " -> " + fs::read_symlink(it->path()).string());
        else if (it->is_directory())
            entries.insert(path + "/");
        else
            entries.insert(path);
    }
    return entries;
}

bool RunShell(const std::string& command) { return std::system(command.c_str()) == 0; }
