/*
 * Builds the inputs of the transfer tests and reads their results back. Declared paths become item
 * tables, from which WriteScripts has the deletion scripts written into "out"; MakeMovesTransfer
 * instead runs real scans, a comparison and a copy over files on disk. MakeHostileStartUp lays out
 * decoys, and HostileEnvironment gives the command prefix that points a shell at them, so the
 * first must run before the prefix is of use. The remaining functions cut scripts down to their
 * variable lines or list a tree for comparison.
 */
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

// Finds or creates a node. Missing parents are created first as unchanged folders, so "a/b/c"
// alone adds a, a/b and a/b/c in that order. A path already present keeps its first attributes, so
// a folder with special ones has to be declared before anything in it.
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
    // Walks folder by folder, starting from -1 for the root. All children of a folder are added in
    // one go, so siblings stand next to each other in the table, and a parent has its index before
    // its children need it.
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
            // For a top-level path rfind gives npos, and npos + 1 wraps to 0, so the whole path is
            // the name.
            entry.SetTexts(std::u16string_view(declared.relative).substr(declared.relative.rfind(u'/') + 1), path);
            entry.m_dwAttributes = declared.attributes;
            entry.m_bChanged = declared.changed;
            entry.m_nParent = folder < 0 ? -1 : m_indexOfNode[static_cast<size_t>(folder)];
            const int index = table.Add(entry);
            m_indexOfNode[node] = index;
            // Only the first child sets the link; later siblings follow it directly in the table.
            if (entry.m_nParent >= 0 && table[entry.m_nParent].m_nFirstChild < 0)
                table[entry.m_nParent].m_nFirstChild = index;
            folders.push_back(static_cast<int>(node));
        }
    }
    return table;
}

int CDeclaredTable::IndexOf(std::u16string_view relative) const
{
    // Valid after Build, which assigns the indexes; for a node declared since then, `at` throws.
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
    // The list holds indexes into the snapshot's table, so Build must have run first. The list was
    // emptied above, so a second call starts clean of the earlier entries.
    for (const std::u16string& relative : vanished)
        worker.state.m_DeleteList.Add(snapshot.IndexOf(relative));
    worker.path = tree.Text("out");
    tree.Folder("out");
    CDeletionScripts(worker.Context()).Write();
}

void ScriptFixture::MakeHostileStartUp() const
{
    const std::string decoy = "'" + tree.Path("elsewhere") + "'";
    tree.Folder("elsewhere");
    // Start-up code that redirects cd to the decoy folder, turns rm into a no-op and splits words
    // at slashes.
    tree.File("hostile.rc", "CDPATH=" + decoy + "; export CDPATH\nIFS=/\nshopt -s expand_aliases 2>/dev/null\n" +
                                "alias rm=:\ncd() { command cd -P -- " + decoy + "; }\ngio() { :; }\n");
    for (const char* command : {"rm", "rmdir", "mv", "dirname", "stat", "chmod", "gio"}) {
        tree.File("bin/" + std::string(command), "#!/bin/sh\nexit 0\n");
        SetPermissions(tree, "bin/" + std::string(command), 0755);
    }
}

std::string ScriptFixture::HostileEnvironment() const
{
    const std::string decoy = "'" + tree.Path("elsewhere") + "'";
    const std::string startUp = "'" + tree.Path("hostile.rc") + "'";
    // Ends in a blank so that the shell's name can follow. Bash reads BASH_ENV when it runs a
    // script, and the bin folder precedes the real PATH.
    return "env CDPATH=" + decoy + " OLDPWD=" + decoy + " ENV=" + startUp + " BASH_ENV=" + startUp + " PATH='" +
           tree.Path("bin") + "':\"$PATH\" ";
}

void ScriptFixture::MakeMovesTransfer(const std::function<void()>& edit)
{
    constexpr int64_t kTime = 1600000000;
    const std::vector<std::pair<std::string, std::string>> files{
        {"photos/a.jpg", PatternContent(64 << 10, 1)}, {"photos/b.jpg", PatternContent(64 << 10, 2)},
        {"photos/raw/c.raw", PatternContent(32 << 10, 3)}, {"docs/top.txt", PatternContent(3000, 4)},
        {"swap1", "one"}, {"swap2", "second"}, {"gone.txt", "gone"}};
    for (const auto& [path, content] : files) {
        tree.File("target/" + path, content);
        tree.SetModified("target/" + path, kTime);
    }
    ASSERT_TRUE(RunShell("cp -a '" + tree.Path("target") + "' '" + tree.Path("src") + "'"));
    // The swap goes through x. Both files have the same time, but their sizes are 3 and 6 bytes,
    // so the swap shows as two changed files.
    ASSERT_TRUE(RunShell("cd '" + tree.Path("src") + "' && mkdir -p archive/2026 && mv photos archive/2026/pictures && "
                         "mv docs/top.txt top-renamed.txt && mv swap1 x && mv swap2 swap1 && mv x swap2 && rm gone.txt"));
    tree.File("src/new.txt", "new");
    worker.options.m_bChecksums = true;
    RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("target"));
    // Runs after the target's snapshot, so whatever it alters is a change the snapshot does not
    // know.
    if (edit)
        edit();
    RunJob(worker, OP_SCAN_SOURCE, tree.Text("src"));
    worker.options.m_CompareOptions.m_bMoves = true;
    RunJob(worker, OP_COMPARE, CString());
    RunJob(worker, OP_COPY, tree.Text("transfer"));
    ASSERT_EQ(ErrorsOf(worker), std::vector<std::string>{});
}

uint64_t BytesBelow(const TempTree& tree, std::string_view relative)
{
    uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Path(relative))) {
        if (entry.is_regular_file())
            bytes += entry.file_size();
    }
    return bytes;
}

namespace {

std::vector<std::string> Lines(std::string_view text, std::string_view end)
{
    std::vector<std::string> lines;
    // Text that ends in the separator yields a last empty line: "a\nb\n" gives "a", "b" and "".
    // Without a further separator the cut is clamped to the end of the text.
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
    // The tail goes first, because erasing at the front would invalidate `closing`. The minimum
    // guards a script of fewer than four lines.
    lines.erase(closing, lines.end());
    lines.erase(lines.begin(), lines.begin() + std::min<size_t>(4, lines.size()));
    return lines;
}

std::vector<std::string> ShellBody(std::string_view script)
{
    const std::vector<std::string> lines = Lines(script, "\n");
    // The base of the reverse iterator points just past the last "}" line; with no such line it is
    // the beginning.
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
        // Links are tested first, since is_directory follows them and would list a link to a
        // folder as a folder.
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
