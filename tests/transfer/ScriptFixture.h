#pragma once
// Deletion scripts written from tables declared by paths: the snapshot as a
// walk of the target gave it, the source as the comparison saw it.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/JobFixture.h"
#include "tests/transfer/CopyFixture.h"

inline constexpr uint32_t FOLDER = 0x10;
inline constexpr uint32_t LINK = 0x400;

// A table in breadth-first order, from paths below its root whose names are
// joined by "/"; folders above an entry are added as it is.
class CDeclaredTable {
public:
    explicit CDeclaredTable(std::u16string root, char16_t separator = u'/');
    CDeclaredTable& Add(std::u16string_view relative, uint32_t attributes = 0, int32_t changed = 0);
    CItemTable Build();
    // An entry's index in the table that Build gave.
    int IndexOf(std::u16string_view relative) const;
    const std::u16string& Root() const { return m_root; }

private:
    struct Node {
        std::u16string relative;
        uint32_t attributes;
        int32_t changed;
        int parent;
    };
    int NodeOf(std::u16string_view relative, uint32_t attributes, int32_t changed);

    std::u16string m_root;
    char16_t m_separator;
    std::vector<Node> m_nodes;
    std::vector<int> m_indexOfNode;
};

class ScriptFixture : public CopyFixture {
protected:
    // Puts both tables into the worker, lists `vanished` (paths below the
    // snapshot's root) for deletion and writes the scripts into tree/out.
    void WriteScripts(const std::vector<std::u16string>& vanished);
    std::string Batch() const { return tree.Read("out/RemoveFiles.bat"); }
    std::string Shell() const { return tree.Read("out/RemoveFiles.sh"); }

    // The settings a user's start-up files may leave, all pointing at
    // tree/elsewhere: a cd there finds decoys named like the vanished
    // entries, and commands of the script's names do nothing.
    void MakeHostileStartUp() const;
    // The start of a command line that runs a shell in that environment.
    std::string HostileEnvironment() const;

    // A real target, its snapshot and a source made from it by renames
    // (tree/target: photos/{a.jpg, b.jpg, raw/c.raw}, docs/top.txt, swap1,
    // swap2, gone.txt; tree/src: photos as archive/2026/pictures,
    // docs/top.txt as top-renamed.txt, swap1 and swap2 swapped, gone.txt
    // gone, new.txt new); `edit` runs on the target after its snapshot was
    // taken. Compared with moves and copied into tree/transfer.
    void MakeMovesTransfer(const std::function<void()>& edit = {});

    CDeclaredTable snapshot{u"/data/target"};
    CDeclaredTable source{u"/data/source"};
};

// The bytes of every file below tree/`relative`, by path.
uint64_t BytesBelow(const TempTree& tree, std::string_view relative);

// The batch script's lines between its opening and its closing lines.
std::vector<std::string> BatchBody(std::string_view script);
// The shell script's lines after its functions, before the removal of the scripts.
std::vector<std::string> ShellBody(std::string_view script);

// Every entry below tree/`relative`, links not followed: "path" for a file,
// "path/" for a folder, "path -> target" for a link.
std::set<std::string> ListTree(const TempTree& tree, std::string_view relative);

// Runs a command with sh -c; true when it exited with 0.
bool RunShell(const std::string& command);
