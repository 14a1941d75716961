#pragma once
// The folders on the way to one folder of a rooted tree, held open from one
// call to the next. A job that goes through a tree folder by folder opens
// each folder once rather than once per entry, and each is still opened by
// itself, relative to its parent, refusing a link (ELOOP or ENOTDIR)
// wherever it stands: whatever is swapped meanwhile, nothing outside the
// tree is reached. A folder held stays the folder it was when it was opened,
// even if it is renamed or replaced meanwhile.
//
// Entries are named by their path below the root as CRootedFolder names
// them. One way belongs to one thread; threads that share a tree keep a way
// each. Each call returns false with the last error set when it fails.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/CString.h"
#include "engine/platform/RootedFolder.h"

class CFolderWay {
public:
    explicit CFolderWay(const CRootedFolder& tree) : m_tree(tree) {}
    ~CFolderWay() { Drop(0); }
    CFolderWay(const CFolderWay&) = delete;
    CFolderWay& operator=(const CFolderWay&) = delete;

    // The entry itself; a link is described, not followed.
    bool Describe(const CString& relative, EntryStatus& status);
    bool ReadLink(const CString& relative, CString& target);

    // Holds folder `relative` (the root when empty), making every folder
    // missing on the way; a link that stands for one of them is removed and
    // a folder made in its place. `made` gets how many of the innermost
    // folders were made; they get the process's default permissions.
    bool Build(const CString& relative, int& made);
    // A link with the target text, byte for byte, and the given last-write time.
    bool MakeLink(const CString& target, const CString& relative, int64_t seconds, int64_t nanoseconds);
    // Moves entry `from` over `to` in the same folder, replacing what stands there.
    bool Replace(const CString& from, const CString& to);
    // A file or link.
    bool Remove(const CString& relative);

    // For the platform layer: the descriptor of the folder that holds
    // `relative`, held by the way until its next call, or -1 with the last
    // error set; `name` gets the last name.
    int Reach(const CString& relative, std::string& name);

private:
    // Splits `relative` into its names; false (EINVAL) for a name that could leave the tree.
    static bool Split(const CString& relative, std::vector<std::string>& names);
    // Holds the folders of `names` up to `count`, reusing those held; making the missing ones with `made` set.
    bool Hold(const std::vector<std::string>& names, size_t count, int* made);
    int Held() const { return m_fds.empty() ? m_tree.RootDescriptor() : m_fds.back(); }
    // Closes the folders held below the first `keep`.
    void Drop(size_t keep);
    // Opens folder `name` of the innermost folder held, making it when missing (with `made`).
    int OpenNext(const std::string& name, size_t depth, int* made);

    const CRootedFolder& m_tree;
    std::vector<std::string> m_names;  // of the folders held, outermost first
    std::vector<int> m_fds;
    std::vector<std::string> m_scratch;
};
