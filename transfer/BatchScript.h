#pragma once
// RemoveFiles.bat: the deletion script for the Windows command interpreter,
// in Windows-1251 with CR LF between lines and none after the last.
//
// A path is written only when the script can name it faithfully: every
// character has a Windows-1251 byte, no name is empty, "." or "..", ends in
// a dot or a blank (Windows drops those) or holds a control character or
// one of " * ? < > | : / \, and no line passes the interpreter's 8191
// characters (it would run the rest as another command). A % is doubled,
// since the interpreter would expand it; every separator is a backslash.
//
// A folder goes only for what the snapshot recorded in it: a line for each
// recorded entry, then RMDIR without /S for each folder, innermost first; a
// folder that is not empty stays and is named with what it holds.
//
// For a POSIX root the script leaves links alone, and the folders that hold
// them: such a snapshot does not say whether a link names a file or a
// folder, and wine, the interpreter of such a target, acts on what a link
// points to (DEL deletes the file a link names, DEL /S walks into linked
// folders). RemoveFiles.sh beside it removes them as links.
//
// An entry whose name differs only in case from one the source holds gets
// no line: where the target ignores case, the copy has put the new content
// into it, often under the old name, and the interpreter has no test that
// tells two names of one file from two files. For a POSIX root the shell
// script has one and removes the entry where it is another file.

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/DeletionPlan.h"

class CBatchScript {
public:
    // `posixRoot`: the snapshot's root is a POSIX path, and RemoveFiles.sh
    // lies beside the script and goes with it.
    explicit CBatchScript(bool posixRoot);

    // Adds the lines of one removal; false, and nothing added, when its
    // path cannot be named faithfully. An entry inside a folder that cannot
    // be is left out, its snapshot index added to `unnamed`, and the folder
    // then stays.
    bool Add(const Removal& removal, std::vector<int>& unnamed);

    // Adds the line that moves the staged entry of a kind change into place
    // when it arrived and the name is free; false as for Add.
    bool AddPlacement(const Placement& placement);
    // Adds the lines that move a target's file of `size` bytes from `from`
    // to `to` when it is there, of that size, and the new name is free, and
    // that name it otherwise; false as for Add.
    bool AddMove(const RelativePath& from, const RelativePath& to, uint64_t size);
    // Adds the line that makes an empty folder of the transfer where it is
    // missing; false as for Add.
    bool AddFolder(const RelativePath& path);

    // The script's bytes, its closing lines included.
    std::string Finish() const;

private:
    bool m_bPosixRoot;
    std::string m_text;
};
